// The 1M-triangle torus (a binary STL, as a soup), checked by the module in
// node and by the native tool in turn, several times: prints the library
// call's seconds (its timing message) and the whole check's, best and
// median of the runs, and the ratios. A benchmark that prints figures, not
// a test.
//
//   node bench-torus.cjs BUILD_DIR NATIVE_TOOL [RUNS]
'use strict';
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const [buildArg, tool, runsArg] = process.argv.slice(2);
const buildDir = buildArg && path.resolve(buildArg);
if (!buildDir || !tool) {
  console.error('usage: node bench-torus.cjs BUILD_DIR NATIVE_TOOL [RUNS]');
  process.exit(2);
}
const runs = Number(runsArg || 7);

// n x m quads on a torus, two triangles each, float32 corners.
function torusStl(n, m) {
  const count = 2 * n * m;
  const out = Buffer.alloc(84 + 50 * count);
  out.write('binary STL, a torus for the benchmark', 0, 'latin1');
  out.writeUInt32LE(count, 80);
  const at = (i, j) => {
    const u = (2 * Math.PI * (i % n)) / n, v = (2 * Math.PI * (j % m)) / m;
    return [(50 + 17.3 * Math.cos(v)) * Math.cos(u), (50 + 17.3 * Math.cos(v)) * Math.sin(u), 17.3 * Math.sin(v)];
  };
  let o = 84;
  const put = (tri) => {
    o += 12;  // normal 0 0 0
    for (const p of tri) for (const c of p) { out.writeFloatLE(c, o); o += 4; }
    o += 2;
  };
  for (let i = 0; i < n; ++i) {
    for (let j = 0; j < m; ++j) {
      const a = at(i, j), b = at(i + 1, j), c = at(i + 1, j + 1), d = at(i, j + 1);
      put([a, b, c]);
      put([a, c, d]);
    }
  }
  return out;
}

const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'stlgeoutils-bench-'));
const file = path.join(dir, 'torus.stl');
fs.writeFileSync(file, torusStl(500, 1000));

const best = (xs) => Math.min(...xs);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

// One native check (a process, as the tool runs), its call's seconds and its wall time.
function nativeRun(args) {
  const t0 = process.hrtime.bigint();
  const p = spawnSync(tool, [...args, file], { encoding: 'utf8', maxBuffer: 1 << 26 });
  const wall = Number(process.hrtime.bigint() - t0) / 1e9;
  if (p.status !== 0) throw new Error(`${tool}: exit ${p.status}: ${p.stderr}`);
  return [JSON.parse(p.stdout).seconds, wall];
}

(async () => {
  const create = require(path.join(buildDir, 'web', 'stlgeoutils-web.js'));
  const module = await create({ wasmBinary: fs.readFileSync(path.join(buildDir, 'web', 'stlgeoutils-web.wasm')) });
  console.debug = () => {};
  module.FS.writeFile('/torus.stl', fs.readFileSync(file));
  module.FS.chdir('/');
  // Native and wasm runs in turn, so that a busy moment of the machine falls on both.
  const native = { call: [], check: [] };
  const wasm = { call: [], check: [] };
  for (let r = 0; r < runs; ++r) {
    const [call, check] = nativeRun(['check', '--bodies', '--json']);
    native.call.push(call);
    native.check.push(check);
    const t0 = performance.now();
    const answer = JSON.parse(module.UTF8ToString(module.ccall('qstlgeo_check', 'number', ['string', 'number'], ['torus.stl', 0])));
    wasm.check.push((performance.now() - t0) / 1e3);
    wasm.call.push(JSON.parse(answer.results[0].json).seconds);
    module.ccall('qstlgeo_release', null, [], []);
  }
  fs.rmSync(dir, { recursive: true, force: true });
  const ms = (s) => (1e3 * s).toFixed(1) + ' ms';
  const figures = (w, n) => `wasm ${ms(best(w))} (median ${ms(median(w))}), native ${ms(best(n))} ` +
                            `(median ${ms(median(n))}): ${(best(w) / best(n)).toFixed(2)} x (medians ${(median(w) / median(n)).toFixed(2)} x)`;
  console.log(`1,000,000-triangle torus, binary STL, ${runs} runs of each in turn`);
  console.log(`  the call (its timing message, check --bodies): ${figures(wasm.call, native.call)}`);
  console.log(`  the whole check with the table and the bodies' triangles (wasm: the file already in memory; ` +
              `native: the process, reading the file): ${figures(wasm.check, native.check)}`);
})();
