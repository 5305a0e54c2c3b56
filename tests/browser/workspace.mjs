// A throw-away working directory for the server: setup.cfg with a small
// detector, the front end linked in as static/, and synthetic core images.
// Also starts the server there and reads its port from the banner.
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');

const serverBin = process.env.DENSORA_BIN || path.join(repoRoot, 'build/release/densora');
const synthBin = process.env.DENSORA_SYNTH || path.join(repoRoot, 'build/release/tools/synth/densora-synth');

// The detector is kept small so that histograms and batches take moments.
const SMALL_DETECTOR = { HeightPxDet: 256, WidthPxDet: 256, CmPerPx: 0.1 };

export const IMAGES = [
  { name: 'core_a.tif', args: ['--core', 'full', '--diameter', '6.6', '--angle', '1.5', '--offset', '0.2', '--seed', '1'] },
  { name: 'core_b.tif', args: ['--core', 'full', '--diameter', '6.6', '--angle', '-1', '--offset', '-0.3', '--seed', '2'] },
  { name: 'core_c.tif', args: ['--core', 'half', '--diameter', '6.6', '--angle', '0', '--offset', '0', '--seed', '3'] },
];

function requireExecutable(file, envName) {
  try {
    fs.accessSync(file, fs.constants.X_OK);
  } catch {
    throw new Error(`${file} is missing: build it, or point ${envName} at it`);
  }
}

export function makeWorkspace() {
  requireExecutable(serverBin, 'DENSORA_BIN');
  requireExecutable(synthBin, 'DENSORA_SYNTH');
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'densora-browser-'));
  const demo = JSON.parse(fs.readFileSync(path.join(repoRoot, 'tools/synth/demo_setup.cfg'), 'utf8'));
  fs.writeFileSync(path.join(dir, 'setup.cfg'), JSON.stringify({ ...demo, ...SMALL_DETECTOR }));
  fs.symlinkSync(path.join(repoRoot, 'static'), path.join(dir, 'static'));
  fs.mkdirSync(path.join(dir, 'cores'));
  fs.mkdirSync(path.join(dir, 'cores', 'older'));
  for (const img of IMAGES) {
    execFileSync(synthBin, ['--config', path.join(dir, 'setup.cfg'), '--out', path.join(dir, 'cores', img.name), ...img.args], {
      stdio: ['ignore', 'ignore', 'inherit'],
    });
  }
  return dir;
}

// Starts the server with `dir` as its working directory; resolves with
// { url, proc, stderr() } once the banner's address line has appeared.
export function startServer(dir) {
  return new Promise((resolve, reject) => {
    const proc = spawn(serverBin, [], { cwd: dir, stdio: ['ignore', 'pipe', 'pipe'] });
    let out = '';
    let err = '';
    const timer = setTimeout(() => {
      proc.kill('SIGKILL');
      reject(new Error(`no banner within 15 s; stdout:\n${out}\nstderr:\n${err}`));
    }, 15000);
    proc.stderr.on('data', (d) => (err += d));
    proc.stdout.on('data', (d) => {
      out += d;
      const m = out.match(/http:\/\/[^/\s:]+:(\d+)\//);
      if (m) {
        clearTimeout(timer);
        resolve({ url: `http://127.0.0.1:${m[1]}/`, proc, stderr: () => err });
      }
    });
    proc.on('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`server exited with ${code} before its banner; stderr:\n${err}`));
    });
  });
}

export function stopServer(server) {
  if (!server || server.proc.exitCode !== null || server.proc.signalCode !== null) return Promise.resolve();
  return new Promise((resolve) => {
    server.proc.once('exit', () => resolve());
    server.proc.kill('SIGKILL');
  });
}
