// long double is the x87's 80 bits natively and 128-bit IEEE in software in WebAssembly. The
// numbers the demo computes with it (tests/web/extendednumbers.cpp) from the native build and
// from the web build, run by node, are compared byte for byte and every item's outcome printed.
// Textures, script positions and view sizes must be the same bytes. The fields' heights are
// floats: where exact arithmetic gives 0 (sines of multiples of pi), the x87 leaves the residue
// of its 66-bit pi, about 1e-19, and quadruple precision about 1e-33, so heights may differ by
// FIELD_TOLERANCE at most; anything above it fails.
'use strict';

const { execFileSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { ROOT, fail } = require('./browser.js');

const FIELD_TOLERANCE = 1e-12;
const NATIVE = process.argv[2] || path.join(ROOT, 'build/extendednumbers');
const WASM = path.join(ROOT, 'build-web/extendednumbers.js');

function run(command, args, dir) {
  fs.mkdirSync(dir);
  try {
    execFileSync(command, [...args, dir], { stdio: ['ignore', 'inherit', 'inherit'] });
  } catch (error) {
    fail(`${command} ${args.join(' ')} failed: ${error.message}`);
  }
}

for (const program of [NATIVE, WASM]) if (!fs.existsSync(program)) fail(`no ${program}: the native build and tools/web make it`);
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'velmo-longdouble-'));
try {
  run(NATIVE, [], path.join(work, 'native'));
  // Node 20 runs this emscripten's output only without its experimental fetch.
  run(process.execPath, ['--no-experimental-fetch', WASM], path.join(work, 'wasm'));
  const names = fs.readdirSync(path.join(work, 'native')).sort();
  const wasmNames = fs.readdirSync(path.join(work, 'wasm')).sort();
  if (names.join() !== wasmNames.join()) fail(`the builds wrote different items: ${names} against ${wasmNames}`);
  const different = [];
  for (const name of names) {
    const a = fs.readFileSync(path.join(work, 'native', name));
    const b = fs.readFileSync(path.join(work, 'wasm', name));
    let count = 0;
    let first = -1;
    for (let i = 0; i < Math.max(a.length, b.length); ++i)
      if (a[i] !== b[i] && count++ === 0) first = i;
    let line = `${name}: ${a.length} bytes, ${count === 0 ? 'equal' : `${count} bytes differ, the first at byte ${first}`}`;
    if (count && name.includes('field') && a.length === b.length) {
      let values = 0;
      let largest = 0;
      for (let i = 0; i < a.length; i += 4) {
        const d = Math.abs(a.readFloatLE(i) - b.readFloatLE(i));
        if (d > 0 || Number.isNaN(d)) ++values;
        largest = Number.isNaN(d) ? Infinity : Math.max(largest, d);
      }
      line += `: ${values} of ${a.length / 4} heights, by ${largest.toExponential(2)} at most`;
      if (largest <= FIELD_TOLERANCE) count = 0;
    }
    console.log(line);
    if (count) different.push(name);
  }
  if (different.length) fail(`the web build computes other numbers in: ${different.join(', ')}`);
} finally {
  fs.rmSync(work, { recursive: true, force: true });
}
