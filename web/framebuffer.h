#pragma once
// The back buffer of the page: the demo draws into a framebuffer object of the view's size
// (multisampled with antialias), and presenting a frame copies it onto the canvas. The browser
// shows the canvas only after a call that drew into it, so a frame drawn ahead of its time
// stays out of sight until it is presented, as a window's back buffer does.
//
// Plain bytes without pointers: with the GL layer's (web/gl/fixedgl.h), what the page keeps of
// the WebGL context when it puts back the demo's memory of another moment.
#include <cstdint>

struct Framebuffer {
    uint32_t width = 0, height = 0, samples = 0;
    uint32_t framebuffer = 0, color = 0, depth = 0;
    char canvas[32] = "";   // the selector of the canvas presented on

    // Buffers of this size, bound for drawing. The old ones go only once the new ones are bound,
    // so that nothing meant for them is ever drawn onto the canvas itself. Throws FatalError when
    // the size or the samples are more than WebGL offers here.
    void resize(uint32_t width, uint32_t height);
    // After a lost context is restored: the buffers made again, at the same size.
    void remake();
    // Gives the canvas the picture's size where it has another, and copies the picture onto it,
    // in one call: setting a canvas's size clears it, and the browser shows it only after.
    void present();
};
