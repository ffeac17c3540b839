// The page in a real browser: headless chromium, driven by puppeteer-core,
// opens the built page from file://, is handed the examples and generated
// meshes through its file input, and must show the tool's answer line and
// body table, set data-bodies to the tool's count, offer split's files and
// draw the view. Every request but the page's own file fails the test;
// in-page data: URLs (the view's three.js modules and arrays) are allowed,
// as no byte of them leaves the page.
//
//   node PageTest.cjs PAGE.html NATIVE_TOOL SOURCE_DIR WORKDIR [SCREENSHOT.png]
//
// Environment: CHROMIUM (else chromium on PATH); NODE_PATH must reach
// tools/viewer/node_modules. With SCREENSHOT, the page after checking
// examples/two-cubes.stl is saved there (the README's picture).
'use strict';
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { launchChromium, closeChromium } = require('../../tests/support/Chromium.cjs');
const { writeGenerated, runTool, withoutTime, debianModels } = require('./Meshes.cjs');

const [pageArg, toolArg, sourceArg, workArg, screenshot] = process.argv.slice(2);
if (!workArg) {
  console.error('usage: node PageTest.cjs PAGE.html NATIVE_TOOL SOURCE_DIR WORKDIR [SCREENSHOT.png]');
  process.exit(2);
}
const pagePath = path.resolve(pageArg), tool = path.resolve(toolArg), source = path.resolve(sourceArg);
fs.mkdirSync(workArg, { recursive: true });
const work = fs.mkdtempSync(path.join(path.resolve(workArg), 'page-'));

let browser;
before(async () => {
  browser = await launchChromium(1200, 800);
});

after(async () => {
  await closeChromium(browser);
  fs.rmSync(work, { recursive: true, force: true });
});

// The page, opened from file://, with every request that is not its own
// file (or an in-page data: URL) refused and counted as an error, like
// console errors and uncaught ones.
async function openPage(url = 'file://' + pagePath) {
  const page = await browser.newPage();
  const problems = [];
  const requests = [];
  page.on('console', (m) => { if (m.type() === 'error') problems.push('console: ' + m.text()); });
  page.on('pageerror', (e) => problems.push('page error: ' + e.message));
  page.on('requestfailed', (r) => { if (!r.url().startsWith('data:')) problems.push('request failed: ' + r.url()); });
  await page.setRequestInterception(true);
  const pageUrl = url;
  page.on('request', (r) => {
    const url = r.url();
    requests.push(url.slice(0, 60));
    if (url === pageUrl || url.startsWith('data:')) {
      r.continue();
    } else {
      problems.push('request: ' + url);
      r.abort();
    }
  });
  await page.goto(pageUrl);
  await page.waitForFunction(() => document.body.dataset.ready === '1', { timeout: 60000 });
  return { page, problems, requests };
}

// Hands `file` (and any `beside` it, together) to the page's file input and
// waits for its check to end.
async function checkFile(page, file, merge = false, beside = []) {
  const before = await page.evaluate(() => Number(document.body.dataset.checks || 0));
  if (merge !== await page.$eval('#merge', (m) => m.checked)) {
    await page.click('#merge');
    // Ticking it checks the last file again.
    if (before > 0) await page.waitForFunction((n) => Number(document.body.dataset.checks) === n + 1, {}, before);
  }
  const now = await page.evaluate(() => Number(document.body.dataset.checks || 0));
  const input = await page.$('#file');
  await input.uploadFile(file, ...beside);
  await page.waitForFunction((n) => Number(document.body.dataset.checks) === n + 1, { timeout: 60000 }, now);
  return page.evaluate(() => ({
    bodies: document.body.dataset.bodies,
    lines: [...document.querySelectorAll('#results .line')].map((e) => e.textContent),
    tables: [...document.querySelectorAll('#results .table')].map((e) => e.textContent),
    error: document.querySelector('#results .error')?.textContent,
    files: [...document.querySelectorAll('#results .files a')].map((a) => a.download),
  }));
}

test('the examples and generated meshes give the tool\'s answers, with nothing requested', async () => {
  const { page, problems, requests } = await openPage();
  const files = [
    ...fs.readdirSync(path.join(source, 'examples')).filter((n) => !n.endsWith('.cpp')).sort()
      .map((n) => path.join(source, 'examples', n)),
    ...writeGenerated(path.join(work, 'generated')),
  ];
  let checked = 0;
  for (const file of files) {
    // --merge-positions where it changes something; the node test takes every file both ways.
    for (const merge of /seams|cube\.obj|random-1/.test(file) ? [false, true] : [false]) {
      const dir = path.dirname(file), name = path.basename(file);
      const where = `${name}${merge ? ' -m' : ''}`;
      const flags = merge ? ['--merge-positions'] : [];
      const shown = await checkFile(page, file, merge);
      if (/\.(3mf|amf)$/i.test(name)) {
        assert.match(shown.error, /: cannot load libzip \(3MF and zipped AMF files need it\)/, where);
        assert.equal(shown.bodies, undefined, where);
        continue;
      }
      const text = runTool(tool, dir, ['check', '--bodies', ...flags, name]);
      if (text.status === 2) {
        assert.equal(shown.error, text.stderr.trim(), where);
        assert.equal(shown.bodies, undefined, where);
        continue;
      }
      const rows = runTool(tool, dir, ['check', '--json', ...flags, name]).stdout.trim().split('\n').map((l) => JSON.parse(l));
      const cli = text.stdout.replace(/\n$/, '').split('\n');
      const lines = cli.filter((l) => !l.startsWith('  body '));
      assert.deepEqual(shown.lines.map(withoutTime), lines.map(withoutTime), where);
      assert.deepEqual(shown.tables.join('\n').split('\n'), cli.filter((l) => l.startsWith('  body ')), where);
      assert.equal(shown.bodies, String(rows.reduce((n, r) => n + r.bodies, 0)), where);
      const out = fs.mkdtempSync(path.join(work, 'split-'));
      const split = runTool(tool, dir, ['split', '--json', ...flags, name, '-o', out]).stdout.trim().split('\n');
      assert.deepEqual(shown.files, split.map((l) => path.basename(JSON.parse(l).path)), where);
      checked += 1;
    }
  }
  // A glTF file and its buffer, chosen together (Debian's sample, when there).
  const gltf = path.join(debianModels, 'glTF2', 'IncorrectVertexArrays', 'Cube.gltf');
  if (fs.existsSync(gltf) || process.env.CI) {
    const shown = await checkFile(page, gltf, false, [path.join(path.dirname(gltf), 'Cube.bin')]);
    const text = runTool(tool, path.dirname(gltf), ['check', '--bodies', 'Cube.gltf']).stdout.replace(/\n$/, '').split('\n');
    assert.deepEqual(shown.lines.map(withoutTime), text.filter((l) => !l.startsWith('  body ')).map(withoutTime));
  }
  assert.ok(checked > 15, `${checked} checks compared`);
  assert.deepEqual(problems, [], `requests: ${requests.join(' ')}`);
  await page.close();
});

test('a dropped file is checked, the view draws its bodies, and a body downloads as split writes it', async () => {
  const { page, problems } = await openPage();
  const file = path.join(source, 'examples', 'two-cubes.stl');
  // A drop, as the browser makes it: the file's bytes in a DataTransfer.
  const bytes = fs.readFileSync(file).toString('base64');
  await page.evaluate((b64) => {
    const data = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
    const transfer = new DataTransfer();
    transfer.items.add(new File([data], 'two-cubes.stl'));
    document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
  }, bytes);
  await page.waitForFunction(() => document.body.dataset.checks === '1', { timeout: 60000 });
  assert.equal(await page.evaluate(() => document.body.dataset.bodies), '2');
  const frame = await (await page.$('#view')).contentFrame();
  await frame.waitForFunction(() => document.body.dataset.rendered === '1', { timeout: 60000 });
  assert.equal(await frame.evaluate(() => document.body.dataset.bodies), '2');
  assert.equal(await frame.$$eval('#bodies tbody tr', (rows) => rows.length), 2);

  // The second body's file, as the link hands it over (read back in the page).
  const stl = await page.evaluate(async () => {
    const link = document.querySelector('#results .files a[data-rank="2"]');
    let made = null;
    const createObjectURL = URL.createObjectURL;
    URL.createObjectURL = (blob) => { made = blob; return createObjectURL.call(URL, blob); };
    HTMLAnchorElement.prototype.click = function () {};  // no download dialog in the test
    link.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true }));
    return made && btoa(String.fromCharCode(...new Uint8Array(await made.arrayBuffer())));
  });
  assert.ok(stl, 'the link made its file');
  const out = fs.mkdtempSync(path.join(work, 'split-'));
  runTool(tool, path.dirname(file), ['split', 'two-cubes.stl', '-o', out]);
  assert.ok(Buffer.from(stl, 'base64').equals(fs.readFileSync(path.join(out, 'two-cubes.body-002.stl'))));
  if (screenshot) await page.screenshot({ path: screenshot });
  assert.deepEqual(problems, []);
  await page.close();
});

test('from a static host it works alike, and asks the host for the page alone', async () => {
  const asked = [];
  const server = http.createServer((request, response) => {
    asked.push(request.url);
    if (request.url === '/stlgeoutils-web.html') {
      response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
      response.end(fs.readFileSync(pagePath));
    } else {
      response.writeHead(404);
      response.end();
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  try {
    const { page, problems } = await openPage(`http://127.0.0.1:${server.address().port}/stlgeoutils-web.html`);
    const shown = await checkFile(page, path.join(source, 'examples', 'cube-and-loose-triangle.stl'));
    assert.equal(shown.bodies, '2');
    assert.match(shown.lines[0], /^cube-and-loose-triangle\.stl: not a single body: 2 bodies, 13 triangles/);
    assert.deepEqual(problems, []);
    assert.deepEqual(asked, ['/stlgeoutils-web.html']);
    await page.close();
  } finally {
    server.close();
  }
});
