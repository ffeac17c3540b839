// The module in node against the native tool, file by file: the examples
// and generated meshes give the tool's lines and body tables, its JSON rows,
// its error lines, split's STL files and view's page, byte for byte (but
// the timings). 3MF and AMF files are the exception the page states: their
// readers need libraries that WebAssembly cannot load.
//
//   node ParityTest.cjs WASM_BUILD_DIR NATIVE_TOOL SOURCE_DIR WORKDIR
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { writeGenerated, runTool, withoutTime, loadModule, checkInModule, debianMeshes, debianModels, siblings } = require('./Meshes.cjs');

const [buildArg, toolArg, sourceArg, workArg] = process.argv.slice(2);
if (!workArg) {
  console.error('usage: node ParityTest.cjs WASM_BUILD_DIR NATIVE_TOOL SOURCE_DIR WORKDIR');
  process.exit(2);
}
const tool = path.resolve(toolArg), source = path.resolve(sourceArg);
fs.mkdirSync(workArg, { recursive: true });
const work = fs.mkdtempSync(path.join(path.resolve(workArg), 'parity-'));

let wasm;
const messages = [];
before(async () => {
  wasm = await loadModule(path.resolve(buildArg));
  console.debug = (text) => messages.push(text);
});
after(() => fs.rmSync(work, { recursive: true, force: true }));

const examples = fs.readdirSync(path.join(source, 'examples')).sort().map((n) => path.join(source, 'examples', n));
const files = () => [...examples, ...writeGenerated(path.join(work, 'generated'))];
const needsLibraries = (file) => /\.(3mf|amf)$/i.test(file);
const jsonRows = (stdout) => stdout.trim().split('\n').filter(Boolean).map((l) => {
  const row = JSON.parse(l);
  delete row.seconds;
  return row;
});

// Asserts that the module's answer is the tool's (`text` from check
// --bodies, `json` from check --bodies --json on the same file): its error
// line, or its lines, tables and JSON rows but the timings. Returns whether
// the file checked without an error.
function assertAsTheTool(answer, text, json, where) {
  if (text.status === 2) {
    assert.equal(answer.error, text.stderr.trim(), where);
    return false;
  }
  assert.equal(answer.error, undefined, where);
  const page = answer.results.map((r) => r.line + '\n' + r.table).join('');
  assert.deepEqual(page.split('\n').map(withoutTime), text.stdout.split('\n').map(withoutTime), where);
  assert.deepEqual(answer.results.map((r) => { const row = JSON.parse(r.json); delete row.seconds; return row; }),
                   jsonRows(json.stdout), where);
  return true;
}

test('every file checks as the tool checks it, with and without --merge-positions', () => {
  let meshes = 0;
  for (const file of files()) {
    for (const merge of [false, true]) {
      const where = `${path.basename(file)}${merge ? ' -m' : ''}`;
      const dir = path.dirname(file), name = path.basename(file);
      const flags = merge ? ['--merge-positions'] : [];
      const text = runTool(tool, dir, ['check', '--bodies', ...flags, name]);
      const json = runTool(tool, dir, ['check', '--bodies', '--json', ...flags, name]);
      const answer = checkInModule(wasm, file, merge);
      if (needsLibraries(file)) {
        assert.equal(answer.error, `stlgeoutils: ${name}: cannot load libzip (3MF and zipped AMF files need it): ` +
                                   'the browser build loads no shared libraries', where);
        continue;
      }
      if (!assertAsTheTool(answer, text, json, where)) continue;
      assert.deepEqual(answer.results.map((r) => r.bodies), jsonRows(json.stdout).map((r) => r.bodies), where);
      meshes += answer.results.length;
    }
  }
  assert.ok(meshes > 40, `${meshes} meshes compared`);
});

// Files that other programs wrote, in every layout they chose: the glTF
// files with their buffers beside them, as the page takes them dropped
// together.
test("Debian's sample meshes check as the tool checks them", () => {
  const meshes = debianMeshes();
  if (meshes.length === 0) {
    if (process.env.CI) assert.fail(`${debianModels} is missing: scripts/setup.sh test installs assimp-testmodels`);
    return;
  }
  for (const file of meshes) {
    const dir = path.dirname(file), name = path.basename(file);
    const text = runTool(tool, dir, ['check', '--bodies', name]);
    const json = runTool(tool, dir, ['check', '--bodies', '--json', name]);
    const answer = checkInModule(wasm, file, false, siblings(file));
    assertAsTheTool(answer, text, json, file);
  }
  assert.ok(meshes.length >= 50, `${meshes.length} files`);
});

test("each body's STL is split's file, and the view is view's page", () => {
  for (const file of files()) {
    if (needsLibraries(file)) continue;
    const dir = path.dirname(file), name = path.basename(file);
    const answer = checkInModule(wasm, file);
    if (answer.error !== undefined) continue;
    const out = fs.mkdtempSync(path.join(work, 'split-'));
    const split = runTool(tool, dir, ['split', '--json', name, '-o', out]);
    assert.equal(split.status, 0, split.stderr);
    const written = jsonRows(split.stdout);
    const ours = answer.results.flatMap((r, index) => r.files.map((f, k) => ({ index, rank: k + 1, ...f })));
    assert.deepEqual(ours.map((f) => path.join(out, f.name)), written.map((w) => w.path), name);
    for (const f of ours) {
      const pointer = wasm.ccall('qstlgeo_body_stl', 'number', ['number', 'number'], [f.index, f.rank]);
      const bytes = Buffer.from(wasm.HEAPU8.subarray(pointer, pointer + wasm._qstlgeo_answer_size()));
      assert.ok(bytes.equals(fs.readFileSync(path.join(out, f.name))), `${name}: ${f.name}`);
    }
    const view = path.join(out, 'view.html');
    assert.equal(runTool(tool, dir, ['view', name, '-o', view]).status, 0);
    answer.results.forEach((r, index) => {
      const pagePath = answer.results.length === 1 ? view : path.join(out, `view.${index + 1}.html`);
      const page = wasm.UTF8ToString(wasm.ccall('qstlgeo_view_page', 'number', ['number'], [index]));
      assert.ok(page === fs.readFileSync(pagePath, 'utf8'), `${name}: the view page of ${r.name}`);
    });
  }
});

test('the timing messages go to the console, as the debug channel has them', () => {
  messages.length = 0;
  checkInModule(wasm, path.join(source, 'examples', 'two-cubes.stl'));
  checkInModule(wasm, path.join(source, 'examples', 'cube.obj'));
  assert.equal(messages.length, 2, messages.join('\n'));
  assert.match(messages[0], /^STLGeoUtils IsSingleBody\(tri3s: 24\)=0 :\d+\.\d{6} s$/);
  assert.match(messages[1], /^STLGeoUtils IsSingleBodyQuick\(tri3s: 12\)=1 :\d+\.\d{6} s$/);
});
