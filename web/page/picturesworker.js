// The pictures worker, after emscripten's glue in pictures.js (web/picturemaker.cpp): draws the
// demo's bitmaps and paints its slowest procedural texture from the same C++ as the native
// build, and hands each to the page as it is made.
'use strict';

// The procedural textures the demo's build takes as made here: the layered noise (kind 7, 512
// pixels a side), hundreds of milliseconds of extended precision in WebAssembly.
const MADE_TEXTURES = [{ kind: 7, size: 512 }];

function made() {
  return HEAPU8.slice(_pictures_made(), _pictures_made() + _pictures_size());
}

function makePictures() {
  for (let i = 0; i < _pictures_count(); ++i) {
    _pictures_draw(i);
    const bytes = made();
    postMessage({ name: UTF8ToString(_pictures_name(i)), bytes, of: _pictures_count() }, [bytes.buffer]);
  }
  // (Emscripten's minifier here mangles a destructuring for-of.)
  for (const texture of MADE_TEXTURES) {
    _pictures_texture(texture.kind, texture.size);
    const bytes = made();
    postMessage({ texture: texture.kind, size: texture.size, bytes }, [bytes.buffer]);
  }
  postMessage({ done: true });
}

Module.onRuntimeInitialized = makePictures;
onmessage = (event) => takeWasm(event.data.wasm);
