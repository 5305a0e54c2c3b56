// Browser tests of the front end in static/, against the real server on a
// throw-away workspace, driven by the system's chromium.
//
//   npm run test:browser
//
// DENSORA_BIN and DENSORA_SYNTH name the server and the image synthesiser
// (defaults: build/release/densora, build/release/tools/synth/densora-synth).
// Screenshots of the main states go to test-artifacts/.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { chromium } from 'playwright-core';
import { IMAGES, makeWorkspace, repoRoot, startServer, stopServer } from './workspace.mjs';

const ARTIFACTS = path.join(repoRoot, 'test-artifacts');
const CHROMIUM = process.env.CHROMIUM_BIN || '/usr/bin/chromium';

let dir;
let server;
let browser;
let page;
const pageErrors = [];

async function shot(name) {
  await page.screenshot({ path: path.join(ARTIFACTS, `${name}.png`), fullPage: true });
}

// Waits until fn(arg) is truthy in the page; fails with `what` otherwise.
async function until(what, fn, arg, timeout = 15000) {
  try {
    await page.waitForFunction(fn, arg, { timeout, polling: 100 });
  } catch (err) {
    const state = await page
      .evaluate(() => ({
        errors: document.getElementById('errors').hidden ? '' : document.getElementById('error-list').innerText,
        status: [...document.querySelectorAll('.note')].map((n) => n.innerText).filter(Boolean),
        log: [...document.querySelectorAll('#log-lines li')].slice(-8).map((li) => li.innerText),
      }))
      .catch(() => ({}));
    throw new Error(`timed out waiting for ${what}; page: ${JSON.stringify(state)}`);
  }
}

const text = (sel) => page.locator(sel).innerText();

describe('Densora front end', { timeout: 180000 }, () => {
  before(async () => {
    fs.mkdirSync(ARTIFACTS, { recursive: true });
    dir = makeWorkspace();
    server = await startServer(dir);
    browser = await chromium.launch({
      executablePath: CHROMIUM,
      headless: true,
      args: ['--no-sandbox', '--disable-background-networking', '--disable-component-update', '--disable-gpu', '--no-first-run', '--disable-sync'],
    });
    page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
    page.on('pageerror', (err) => pageErrors.push(err.message));
    await page.goto(server.url);
  });

  after(async () => {
    if (browser) await browser.close();
    await stopServer(server);
    if (dir) fs.rmSync(dir, { recursive: true, force: true });
  });

  test('the explorer walks folders and lists the images', async () => {
    await until('the working directory', (d) => document.querySelector('[aria-current]')?.textContent === d.split('/').pop(), dir);
    assert.equal(await page.locator('#file-list li').count(), 0);
    await page.getByRole('button', { name: 'cores', exact: true }).click();
    await until('the three images', () => document.querySelectorAll('#file-list li').length === 3);
    assert.deepEqual(await page.locator('#file-list label').allInnerTexts(), IMAGES.map((i) => i.name));
    assert.deepEqual(await page.locator('#dir-list button').allInnerTexts(), ['older']);

    // Into the subfolder, then back two levels with the breadcrumbs and down again.
    await page.getByRole('button', { name: 'older', exact: true }).click();
    await until('the subfolder', () => document.querySelector('[aria-current]')?.textContent === 'older');
    const top = path.basename(dir);
    await page.locator('#breadcrumbs button.crumb', { hasText: top }).click();
    await until('the workspace again', (t) => document.querySelector('[aria-current]')?.textContent === t, top);
    await page.getByRole('button', { name: 'cores', exact: true }).click();
    await until('the images again', () => document.querySelectorAll('#file-list li').length === 3);
    assert.equal(await text('#explorer-note').catch(() => ''), '');
  });

  test('two images are selected with a shift-click range', async () => {
    await page.locator('#file-0').click();
    await page.locator('#file-1').click({ modifiers: ['Shift'] });
    assert.equal(await text('#selection-count'), '2 of 3 selected');
    await page.locator('#btn-select-all').click();
    assert.equal(await text('#selection-count'), '3 of 3 selected');
    await page.locator('#btn-select-none').click();
    assert.equal(await text('#selection-count'), '0 of 3 selected');
    await page.locator('#file-2').click();
    await page.locator('#file-1').click({ modifiers: ['Shift'] });
    assert.equal(await text('#selection-count'), '2 of 3 selected');
    assert.deepEqual(
      await page.$$eval('#file-list input:checked', (boxes) => boxes.map((b) => b.value)),
      [IMAGES[1].name, IMAGES[2].name],
    );
    // The first two, for the rest of the tests.
    await page.locator('#btn-select-none').click();
    await page.locator('#file-0').check();
    await page.locator('#file-1').check();
    assert.equal(await text('#selection-count'), '2 of 3 selected');
  });

  test('the histogram appears with draggable window markers', async () => {
    await page.locator('#IlowFrac').fill('0.1');
    await page.locator('#IpeakFrac').fill('0.5');
    await page.locator('#IhighFrac').fill('0.9');
    await page.locator('#btn-histogram').click();
    await until('the histogram picture', () => {
      const img = document.getElementById('histogram-img');
      return !img.hidden && img.complete && img.naturalWidth > 0;
    });
    const cfg = JSON.parse(fs.readFileSync(path.join(dir, 'setup.cfg'), 'utf8'));
    assert.equal(await page.$eval('#histogram-img', (i) => i.naturalWidth), cfg.WidthPxHist);
    assert.equal(await page.$eval('#histogram-img', (i) => getComputedStyle(i).imageRendering), 'pixelated');
    for (const id of ['#marker-low', '#marker-peak', '#marker-high']) assert.ok(await page.locator(id).isVisible(), id);

    // Markers sit at their fraction of the chart's width.
    const chart = await page.locator('#chart').boundingBox();
    const low = await page.locator('#marker-low').boundingBox();
    assert.ok(Math.abs(low.x + low.width / 2 - (chart.x + 0.1 * chart.width)) < 3);

    // Drag the low marker to 30 % of the width.
    await page.mouse.move(low.x + low.width / 2, chart.y + chart.height / 2);
    await page.mouse.down();
    await page.mouse.move(chart.x + 0.2 * chart.width, chart.y + chart.height / 2, { steps: 4 });
    await page.mouse.move(chart.x + 0.3 * chart.width, chart.y + chart.height / 2, { steps: 4 });
    await page.mouse.up();
    const dragged = Number(await page.locator('#IlowFrac').inputValue());
    assert.ok(Math.abs(dragged - 0.3) < 0.005, `low fraction after the drag: ${dragged}`);
    assert.equal(await page.locator('#window-warning').isVisible(), false);

    // Keyboard: arrows move the focused marker, the field follows.
    await page.locator('#marker-peak').focus();
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('Shift+ArrowRight');
    assert.equal(await page.locator('#IpeakFrac').inputValue(), '0.511');
    // Past the high end: the operator is warned.
    await page.keyboard.press('End');
    assert.equal(await page.locator('#window-warning').isVisible(), true);
    await page.locator('#IpeakFrac').fill('0.5');
    assert.equal(await page.locator('#window-warning').isVisible(), false);
    await shot('histogram-1280');
  });

  test('processing runs to the end and the output files exist', async () => {
    await page.locator('#CoreDiameter').fill('6.6');
    await page.locator('input[name="CoreType"][value="FR"]').check();
    await page.locator('input[name="AxisMethod"][value="autoDetect"]').check();
    await page.locator('#FolderName').fill('out');
    await page.locator('#FileAppend').fill('');
    // Record every state of the button and the bar: a small batch is quick.
    await page.evaluate(() => {
      window.__seen = { disabled: false, progress: [] };
      const btn = document.getElementById('btn-process');
      const bar = document.getElementById('process-progress');
      new MutationObserver(() => {
        if (btn.disabled) window.__seen.disabled = true;
      }).observe(btn, { attributes: true });
      new MutationObserver(() => {
        window.__seen.progress.push([bar.value, bar.max]);
      }).observe(bar, { attributes: true });
    });
    await page.locator('#btn-process').click();
    await until('the summary', () => !document.getElementById('process-summary').hidden, undefined, 60000);
    const seen = await page.evaluate(() => window.__seen);
    assert.equal(seen.disabled, true, 'the button is disabled while the batch runs');
    assert.equal(await page.locator('#btn-process').isDisabled(), false);
    assert.equal(await page.$eval('#process-progress', (b) => [b.value, b.max].join('/')), '2/2');
    assert.match(await text('#process-summary'), /2 of 2 files written/);
    assert.match(await text('#process-summary'), /0 skipped/);
    await until('the finishing log line', () => document.getElementById('log-lines').textContent.includes('Finished processing images.'));
    for (const img of IMAGES.slice(0, 2)) {
      const out = path.join(dir, 'cores', 'out', img.name.replace('.tif', '_processed.tif'));
      assert.ok(fs.existsSync(out), `${out} exists`);
      assert.ok(fs.statSync(out).size > 256 * 256 * 2);
    }
    assert.ok(!fs.existsSync(path.join(dir, 'cores', 'out', 'core_c_processed.tif')));
    await shot('processed-1280');
    await page.setViewportSize({ width: 700, height: 900 });
    await shot('processed-700');
    await page.setViewportSize({ width: 1280, height: 800 });
  });

  test('a skipped file is reported with its reason', async () => {
    // A picture that is not 16-bit grey among the selected ones.
    fs.writeFileSync(path.join(dir, 'cores', 'core_d.tif'), 'not a TIFF file');
    await page.locator('#btn-refresh').click();
    await until('four images', () => document.querySelectorAll('#file-list li').length === 4);
    await page.locator('#btn-select-all').click();
    await page.locator('#FolderName').fill('out2');
    await page.locator('#btn-process').click();
    await until('the summary', () => !document.getElementById('process-summary').hidden, undefined, 60000);
    const summary = await text('#process-summary');
    assert.match(summary, /3 of 4 files written/);
    assert.match(summary, /1 skipped/);
    assert.match(summary, /core_d\.tif/);
    // The log panel shows why, marked as a problem.
    await until('the marked log line', () => document.querySelectorAll('#log-lines li.problem').length >= 1);
  });

  test('a configuration change survives a reload; a failed save is explained', async () => {
    await page.locator('#config-details summary').click();
    await until('the configuration', () => document.getElementById('cfg-Nbins').value !== '');
    await page.locator('#cfg-Nbins').fill('128');
    await page.locator('#cfg-R').fill('200');
    await page.locator('#cfg-CmPerPx').fill('0.1');
    await page.locator('#btn-config-save').click();
    await until('the save result', () => document.getElementById('config-status').classList.contains('ok'));
    const saved = JSON.parse(fs.readFileSync(path.join(dir, 'setup.cfg'), 'utf8'));
    assert.equal(saved.Nbins, 128);
    assert.equal(saved.R, 200);

    // Client-side checks: a fraction in an integer field is not sent.
    await page.locator('#cfg-Bits').fill('12.5');
    await page.locator('#btn-config-save').click();
    assert.match(await text('#config-status'), /Bits/);
    assert.equal(await page.locator('#cfg-Bits').getAttribute('aria-invalid'), 'true');
    await page.locator('#cfg-Bits').fill('16');

    await page.reload();
    await page.locator('#config-details summary').click();
    await until('the configuration after reload', () => document.getElementById('cfg-Nbins').value === '128');
    assert.equal(await page.locator('#cfg-R').inputValue(), '200');
    // The processing settings are remembered too.
    assert.equal(await page.locator('#CoreDiameter').inputValue(), '6.6');
    assert.equal(await page.locator('#FolderName').inputValue(), 'out2');

    // A save the server cannot write: setup.cfg turned into a folder.
    const cfgPath = path.join(dir, 'setup.cfg');
    const kept = fs.readFileSync(cfgPath);
    fs.rmSync(cfgPath);
    fs.mkdirSync(cfgPath);
    try {
      await page.locator('#cfg-Nbins').fill('64');
      await page.locator('#btn-config-save').click();
      await until('the warning', () => document.getElementById('config-status').classList.contains('warning'));
      assert.match(await text('#config-status'), /did not report them saved/);
    } finally {
      fs.rmSync(cfgPath, { recursive: true });
      fs.writeFileSync(cfgPath, kept);
    }
    await shot('configuration-1280');
  });

  test('an unreachable server is shown as an error', async () => {
    await stopServer(server);
    await until('the error banner', () => !document.getElementById('errors').hidden);
    assert.match(await text('#connection'), /unreachable/i);
    await page.locator('#btn-refresh').click();
    await until('the explorer error', () => document.getElementById('error-list').textContent.includes('/filesystem'));
    assert.match(await text('#errors'), /cannot be reached/);
    await shot('server-gone-1280');
    assert.deepEqual(pageErrors, []);
  });
});
