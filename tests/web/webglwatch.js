// What the page's canvas shows, seen from WebGL itself: a script run before the page's own
// (Playwright's addInitScript) counts, for the canvas #canvas, the draws of each presented frame,
// draws that go to the canvas instead of the framebuffer behind it, and canvas resizes that reach
// the screen without a picture (setting a canvas's size clears it; a blit in the same task covers
// it). Read back as window.webglWatch.
'use strict';

function watch() {
  const seen = (window.webglWatch = { frameDraws: [], canvasDraws: 0, clearedShown: 0, resizes: 0 });
  let draws = 0;
  let step = 0;
  let lastBlit = 0;
  const drawTarget = new WeakMap(); // context → the framebuffer bound for drawing
  const ours = (gl) => gl.canvas && gl.canvas.id === 'canvas';
  const proto = WebGL2RenderingContext.prototype;
  const wrap = (name, before) => {
    const original = proto[name];
    proto[name] = function (...args) {
      if (ours(this)) before(this, ...args);
      return original.apply(this, args);
    };
  };
  wrap('bindFramebuffer', (gl, target, framebuffer) => {
    if (target === gl.FRAMEBUFFER || target === gl.DRAW_FRAMEBUFFER) drawTarget.set(gl, framebuffer);
  });
  for (const name of ['drawArrays', 'drawElements'])
    wrap(name, (gl) => {
      ++draws;
      if (!drawTarget.get(gl)) ++seen.canvasDraws;
    });
  wrap('blitFramebuffer', (gl) => {
    if (drawTarget.get(gl)) return;
    seen.frameDraws.push(draws);
    draws = 0;
    lastBlit = ++step;
  });
  for (const side of ['width', 'height']) {
    const property = Object.getOwnPropertyDescriptor(HTMLCanvasElement.prototype, side);
    Object.defineProperty(HTMLCanvasElement.prototype, side, {
      get: property.get,
      set(value) {
        const changed = this.id === 'canvas' && value !== property.get.call(this);
        property.set.call(this, value);
        if (!changed) return;
        ++seen.resizes;
        const at = ++step;
        setTimeout(() => lastBlit > at || ++seen.clearedShown, 0);
      },
    });
  }
}

module.exports = { watchWebGL: `(${watch})()` };
