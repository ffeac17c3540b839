// Meshes for the page's tests, written as files: boxes apart, touching at
// an edge or a corner, a loose triangle, repeated vertex positions, random
// soups of many bodies, in every format the page reads; and the module in
// node, and the native tool, to check them with.
'use strict';
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');

// An axis-aligned box as 12 triangles (corners as [x, y, z]), outward.
function box([x, y, z], s = 1) {
  const p = (i, j, k) => [x + i * s, y + j * s, z + k * s];
  const quads = [
    [p(0, 0, 0), p(0, 1, 0), p(1, 1, 0), p(1, 0, 0)], [p(0, 0, 1), p(1, 0, 1), p(1, 1, 1), p(0, 1, 1)],
    [p(0, 0, 0), p(1, 0, 0), p(1, 0, 1), p(0, 0, 1)], [p(0, 1, 0), p(0, 1, 1), p(1, 1, 1), p(1, 1, 0)],
    [p(0, 0, 0), p(0, 0, 1), p(0, 1, 1), p(0, 1, 0)], [p(1, 0, 0), p(1, 1, 0), p(1, 1, 1), p(1, 0, 1)],
  ];
  return quads.flatMap(([a, b, c, d]) => [[a, b, c], [a, c, d]]);
}

// Random triangles over a small lattice of points, so that edges are shared
// often and bodies are many: the same seed makes the same soup.
function randomSoup(seed, count, side) {
  let s = seed >>> 0;
  const next = () => ((s = (Math.imul(s, 1664525) + 1013904223) >>> 0) / 2 ** 32);
  const point = () => [0, 1, 2].map(() => Math.floor(next() * side) * 0.5);
  const tris = [];
  while (tris.length < count) {
    const t = [point(), point(), point()];
    const key = t.map(String);
    if (key[0] !== key[1] && key[1] !== key[2] && key[0] !== key[2]) tris.push(t);
  }
  return tris;
}

function binaryStl(tris) {
  const out = Buffer.alloc(84 + 50 * tris.length);
  out.write('binary STL written by the page tests', 0, 'latin1');
  out.writeUInt32LE(tris.length, 80);
  tris.forEach((t, i) => t.flat().forEach((c, k) => out.writeFloatLE(c, 84 + 50 * i + 12 + 4 * k)));
  return out;
}

function asciiStl(tris) {
  const facets = tris.map((t) => ` facet normal 0 0 0\n  outer loop\n${t.map((p) => `   vertex ${p.join(' ')}\n`).join('')}  endloop\n endfacet\n`);
  return `solid test\n${facets.join('')}endsolid test\n`;
}

// Vertices shared by equal position, or (`split`) each triangle its own.
function indexed(tris, split = false) {
  const vertices = [];
  const index = new Map();
  const faces = tris.map((t) => t.map((p) => {
    const key = p.join(' ');
    if (!split && index.has(key)) return index.get(key);
    vertices.push(p);
    index.set(key, vertices.length - 1);
    return vertices.length - 1;
  }));
  return { vertices, faces };
}

function obj(tris, split) {
  const { vertices, faces } = indexed(tris, split);
  return vertices.map((p) => `v ${p.join(' ')}\n`).join('') + faces.map((f) => `f ${f.map((i) => i + 1).join(' ')}\n`).join('');
}

function off(tris) {
  const { vertices, faces } = indexed(tris);
  return `OFF\n${vertices.length} ${faces.length} 0\n` + vertices.map((p) => p.join(' ') + '\n').join('') +
         faces.map((f) => `3 ${f.join(' ')}\n`).join('');
}

function plyAscii(tris) {
  const { vertices, faces } = indexed(tris);
  return `ply\nformat ascii 1.0\nelement vertex ${vertices.length}\nproperty float x\nproperty float y\nproperty float z\n` +
         `element face ${faces.length}\nproperty list uchar int vertex_indices\nend_header\n` +
         vertices.map((p) => p.join(' ') + '\n').join('') + faces.map((f) => `3 ${f.join(' ')}\n`).join('');
}

// glTF with its buffer inside (a data URI), one mesh per list of triangles.
function gltf(meshes) {
  const chunks = [];
  const doc = { asset: { version: '2.0' }, buffers: [], bufferViews: [], accessors: [], meshes: [] };
  let offset = 0;
  meshes.forEach((tris, m) => {
    const { vertices, faces } = indexed(tris);
    const pos = Buffer.alloc(12 * vertices.length);
    vertices.flat().forEach((c, k) => pos.writeFloatLE(c, 4 * k));
    const idx = Buffer.alloc(4 * 3 * faces.length);
    faces.flat().forEach((v, k) => idx.writeUInt32LE(v, 4 * k));
    const lo = [0, 1, 2].map((a) => Math.min(...vertices.map((p) => p[a])));
    const hi = [0, 1, 2].map((a) => Math.max(...vertices.map((p) => p[a])));
    doc.bufferViews.push({ buffer: 0, byteOffset: offset, byteLength: pos.length });
    doc.accessors.push({ bufferView: 2 * m, componentType: 5126, count: vertices.length, type: 'VEC3', min: lo, max: hi });
    offset += pos.length;
    doc.bufferViews.push({ buffer: 0, byteOffset: offset, byteLength: idx.length });
    doc.accessors.push({ bufferView: 2 * m + 1, componentType: 5125, count: 3 * faces.length, type: 'SCALAR' });
    offset += idx.length;
    chunks.push(pos, idx);
    doc.meshes.push({ name: `part ${m + 1}`, primitives: [{ attributes: { POSITION: 2 * m }, indices: 2 * m + 1 }] });
  });
  const data = Buffer.concat(chunks);
  doc.buffers.push({ byteLength: data.length, uri: 'data:application/octet-stream;base64,' + data.toString('base64') });
  return JSON.stringify(doc);
}

const shift = (tris, d) => tris.map((t) => t.map((p) => p.map((c, k) => c + d[k])));
const loose = [[[3, 0, 0], [4, 0, 0], [3, 1, 0]]];

// name -> file contents: the generated meshes of the tests.
function generated() {
  const twoApart = [...box([0, 0, 0]), ...box([2, 0, 0])];
  const edgeTouching = [...box([0, 0, 0]), ...shift(box([0, 0, 0]), [1, 1, 0])];
  const cornerTouching = [...box([0, 0, 0]), ...box([1, 1, 1])];
  const files = {
    'apart.stl': binaryStl(twoApart),
    'apart-ascii.stl': asciiStl(twoApart),
    'edge.obj': obj(edgeTouching),
    'corner.off': off(cornerTouching),
    'loose.ply': plyAscii([...box([0, 0, 0], 2), ...loose]),
    // Each face with vertices of its own: 12 bodies, and 1 with --merge-positions.
    'seams.obj': obj(box([0, 0, 0]), true),
    'parts.gltf': gltf([box([0, 0, 0]), twoApart, loose]),
    'tiny.stl': asciiStl([[[1e-10, 0, 0], [1, 0, 0], [0, 1, 0]], [[-0, 0, 0], [0, 1, 0], [0, 0, 1]]]),
  };
  for (const seed of [1, 2, 3]) {
    files[`random-${seed}.stl`] = binaryStl(randomSoup(seed, 300 * seed, 6));
    files[`random-${seed}.obj`] = obj(randomSoup(seed + 10, 200 * seed, 5));
  }
  return files;
}

function writeGenerated(dir) {
  fs.mkdirSync(dir, { recursive: true });
  return Object.entries(generated()).map(([name, text]) => {
    fs.writeFileSync(path.join(dir, name), text);
    return path.join(dir, name);
  });
}

// The tool run in `dir` on `name`, as a person would run it there.
function runTool(tool, dir, args) {
  const r = spawnSync(tool, args, { cwd: dir, encoding: 'utf8', maxBuffer: 1 << 28 });
  if (r.status === null || r.status > 2) throw new Error(`${tool} ${args.join(' ')}: ${r.signal || r.status}: ${r.stderr}`);
  return r;
}

// The timing of a line differs from run to run, and nothing else may.
const withoutTime = (line) => line.replace(/ \((\d+\.\d\d) m?s\)/, ' (T)');

// The module in node, from the build, and a check of a file by it as the page does it.
async function loadModule(buildDir) {
  const create = require(path.join(buildDir, 'web', 'stlgeoutils-web.js'));
  const wasm = await create({ wasmBinary: fs.readFileSync(path.join(buildDir, 'web', 'stlgeoutils-web.wasm')) });
  wasm.FS.mkdir('/checks');
  return wasm;
}

// `beside`: files put next to it, as the page does with the files handed
// over together (a glTF file's buffers).
function checkInModule(wasm, file, merge = false, beside = []) {
  const name = path.basename(file);
  const written = [];
  for (const f of [...beside, file]) {
    const where = `/checks/${path.basename(f)}`;
    wasm.FS.writeFile(where, fs.readFileSync(f));
    written.push(where);
  }
  wasm.FS.chdir('/checks');
  try {
    return JSON.parse(wasm.UTF8ToString(wasm.ccall('qstlgeo_check', 'number', ['string', 'number'], [name, merge ? 1 : 0])));
  } finally {
    for (const where of new Set(written)) wasm.FS.unlink(where);
    wasm.FS.chdir('/');
  }
}

// The mesh files of Debian's sample models (assimp-testmodels, in the test
// group), or [] without them.
const debianModels = '/usr/share/assimp/models';
const meshName = /\.(stl|obj|off|ply|gltf|glb)$/i;
function debianMeshes() {
  if (!fs.existsSync(debianModels)) return [];
  const found = [];
  const walk = (dir) => {
    for (const entry of fs.readdirSync(dir, { withFileTypes: true }).sort((a, b) => (a.name < b.name ? -1 : 1))) {
      const p = path.join(dir, entry.name);
      if (entry.isDirectory()) walk(p);
      else if (entry.isFile() && meshName.test(entry.name)) found.push(p);
    }
  };
  walk(debianModels);
  return found;
}

// The other files of a glTF file's directory: where its buffers are.
function siblings(file) {
  if (!/\.gltf$/i.test(file)) return [];
  const dir = path.dirname(file);
  return fs.readdirSync(dir, { withFileTypes: true })
    .filter((e) => e.isFile() && e.name !== path.basename(file)).map((e) => path.join(dir, e.name));
}

module.exports = { generated, writeGenerated, runTool, withoutTime, loadModule, checkInModule, debianMeshes, debianModels, siblings };
