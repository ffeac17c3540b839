// Load time of a page of 'stlgeoutils view' in headless chromium (software
// GL): from navigation to the first frame drawn, the median of RUNS fresh
// tabs, with the page's size.
//
//   node bench-load.cjs PAGE.html [RUNS]
'use strict';

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const puppeteer = require(path.join(__dirname, 'node_modules', 'puppeteer-core'));

async function main() {
  const [page, runsArg] = process.argv.slice(2);
  if (!page) {
    console.error('usage: node bench-load.cjs PAGE.html [RUNS]');
    process.exit(2);
  }
  const runs = Number(runsArg || 5);
  const args = ['--headless', '--disable-gpu', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
    '--disable-quic', '--no-first-run', '--disable-background-networking', '--disable-component-update',
    '--disable-sync', '--window-size=1200,800'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'stlgeoutils-chromium-'));
  const browser = await puppeteer.launch({
    executablePath: process.env.CHROMIUM || require('node:child_process').execFileSync('sh', ['-c', 'command -v chromium || command -v chromium-browser'], { encoding: 'utf8' }).trim(), headless: true, args, userDataDir: profile,
    defaultViewport: { width: 1200, height: 800 }, protocolTimeout: 600000,
  });
  const url = 'file://' + path.resolve(page);
  const times = [];
  let heap = 0;
  for (let i = 0; i < runs; ++i) {
    const tab = await browser.newPage();
    const start = process.hrtime.bigint();
    await tab.goto(url, { timeout: 600000 });
    await tab.waitForFunction(() => document.body.dataset.rendered === '1', { timeout: 600000, polling: 50 });
    times.push(Number(process.hrtime.bigint() - start) / 1e6);
    heap = Math.max(heap, (await tab.metrics()).JSHeapUsedSize);
    await tab.close();
  }
  await browser.close();
  fs.rmSync(profile, { recursive: true, force: true });
  times.sort((a, b) => a - b);
  const size = fs.statSync(page).size;
  console.log(`${path.basename(page)}: ${(size / 1e6).toFixed(1)} MB, first frame after ` +
              `${(times[times.length >> 1] / 1e3).toFixed(2)} s (median of ${runs}; ` +
              `${(times[0] / 1e3).toFixed(2)}..${(times[times.length - 1] / 1e3).toFixed(2)} s), ` +
              `JS heap ${(heap / 1e6).toFixed(0)} MB`);
}

main().catch((e) => { console.error(e); process.exit(1); });
