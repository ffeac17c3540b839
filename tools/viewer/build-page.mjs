// Build step of the viewer page: puts three.js, its OrbitControls and
// viewer.js into page.html and writes the page as C++ raw strings, so that
// `stlgeoutils view` writes a page that needs nothing from the network.
//
//   node build-page.mjs OUT.h
import { readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const out = process.argv[2];
if (!out) {
  console.error('usage: node build-page.mjs OUT.h');
  process.exit(2);
}

const read = (path) => readFileSync(join(here, path), 'utf8');
const moduleUrl = (path) => 'data:text/javascript;base64,' + Buffer.from(read(path)).toString('base64');

const version = JSON.parse(read('node_modules/three/package.json')).version;
const pinned = JSON.parse(read('package.json')).dependencies.three;
if (version !== pinned) {
  console.error(`build-page: node_modules has three ${version}, package.json pins ${pinned}: run npm ci`);
  process.exit(1);
}

const page = read('page.html')
  .replace('@@THREE_URL@@', () => moduleUrl('node_modules/three/build/three.module.min.js'))
  .replace('@@ORBIT_URL@@', () => moduleUrl('node_modules/three/examples/jsm/controls/OrbitControls.js'))
  .replace('@@VIEWER_JS@@', () => read('viewer.js'));

const delimiter = 'qstlgeo_page';
if (page.includes(')' + delimiter + '"')) {
  console.error('build-page: the page holds the raw string delimiter');
  process.exit(1);
}
// Raw strings hold any bytes but a NUL. Compilers need only take literals
// of 65,536 characters, so the page goes in parts, cut between UTF-8
// sequences, and the tool joins them.
const bytes = Buffer.from(page, 'utf8');
const parts = [];
for (let start = 0; start < bytes.length;) {
  let end = Math.min(start + 60000, bytes.length);
  while (end < bytes.length && (bytes[end] & 0xc0) === 0x80) --end;
  parts.push(bytes.subarray(start, end).toString('utf8'));
  start = end;
}
writeFileSync(out, `// Made by tools/viewer/build-page.mjs from page.html, viewer.js and three ${version}.
#define QSTLGEO_VIEWER_THREE_VERSION "${version}"
static const char* const kViewerPageParts[] = {
${parts.map((p) => `R"${delimiter}(${p})${delimiter}"`).join(',\n')}
};
`);
