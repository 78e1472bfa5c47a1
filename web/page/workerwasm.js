// Before emscripten's glue in each worker (pictures.js, music.js): the glue instantiates the
// WebAssembly that the page compiled while it downloaded and sends as the worker's first
// message ({ wasm }), instead of fetching it again. A failure is said to the page ({ problem }).
'use strict';

let takeWasm;
const compiledWasm = new Promise((resolve) => (takeWasm = resolve));

Module.instantiateWasm = (imports, receive) => {
  compiledWasm
    .then((module) => WebAssembly.instantiate(module, imports))
    .then((instance) => receive(instance), (error) => postMessage({ problem: `it cannot start (${error.message || error})` }));
  return {};
};
