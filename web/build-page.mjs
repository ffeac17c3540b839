// Build step of the browser page: puts the module's loader, the module
// itself (base64) and page.js into page.html, so that the page is one file
// that needs nothing else, from file:// as from any static host.
//
//   node build-page.mjs LOADER.js MODULE.wasm OUT.html
import { readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const [loaderPath, wasmPath, out] = process.argv.slice(2);
if (!out) {
  console.error('usage: node build-page.mjs LOADER.js MODULE.wasm OUT.html');
  process.exit(2);
}

// A script element's text ends at the first "</script" (any case), and
// after "<!--" a "<script" keeps it open: neither may be in what goes in.
function scriptText(name, text) {
  if (/<\/script|<!--/i.test(text)) {
    console.error(`build-page: ${name} holds "</script" or "<!--", which would end its script element`);
    process.exit(1);
  }
  return text;
}

const loader = scriptText(loaderPath, readFileSync(loaderPath, 'utf8'));
const wasm = readFileSync(wasmPath).toString('base64');
const script = scriptText('page.js', readFileSync(join(here, 'page.js'), 'utf8'));
const page = readFileSync(join(here, 'page.html'), 'utf8')
  .replace('@@WASM_BASE64@@', () => wasm)
  .replace('@@LOADER_JS@@', () => loader)
  .replace('@@PAGE_JS@@', () => script);
writeFileSync(out, page);
console.log(`${out}: ${(Buffer.byteLength(page) / 1e6).toFixed(2)} MB (module ${(readFileSync(wasmPath).length / 1e3).toFixed(0)} KB)`);
