// Headless Chromium driven through the DevTools protocol over a pipe
// (--remote-debugging-pipe: messages are JSON, each ended by a NUL byte, on
// file descriptors 3 and 4), so that no port opens and nothing needs
// installing beyond Debian's chromium and Node.js.
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

// The browser to run: $CHROMIUM, else chromium on the PATH; null when none.
export function findChromium() {
  const named = process.env.CHROMIUM || 'chromium';
  const found = spawnSync(named, ['--version'], { encoding: 'utf8' });
  return found.status === 0 ? named : null;
}

export class Chromium {
  // Starts the browser with a fresh profile, WebGL on SwiftShader (no GPU
  // needed) and everything that would reach the network off; on the CPUs
  // cpus lists (taskset's list, such as '0,1') when it is given.
  static async launch(executable, { width = 1080, height = 600, cpus = null } = {}) {
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'skintint-chromium-'));
    const flags = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--disable-extensions', '--disable-default-apps',
      '--no-default-browser-check', '--mute-audio', '--hide-scrollbars', '--disable-dev-shm-usage',
      '--use-angle=swiftshader', '--enable-unsafe-swiftshader', `--window-size=${width},${height}`,
      `--user-data-dir=${profile}`, '--remote-debugging-pipe'];
    // Chromium's sandbox refuses to start as root.
    if (process.geteuid && process.geteuid() === 0) flags.push('--no-sandbox');
    const command = cpus ? ['taskset', '-c', cpus, executable] : [executable];
    const child = spawn(command[0], [...command.slice(1), ...flags, 'about:blank'],
      { stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe'] });
    const browser = new Chromium(child, profile);
    const { targetInfos } = await browser.send('Target.getTargets');
    const page = targetInfos.find((t) => t.type === 'page');
    if (!page) throw new Error('Chromium opened no page');
    const { sessionId } = await browser.send('Target.attachToTarget', { targetId: page.targetId, flatten: true });
    browser.session = sessionId;
    await browser.resize(width, height);
    return browser;
  }

  constructor(child, profile) {
    this.child = child;
    this.profile = profile;
    this.nextId = 0;
    this.pending = new Map();
    this.listeners = [];
    this.log = '';
    this.exited = false;
    let buffered = Buffer.alloc(0);
    child.stdio[4].on('data', (chunk) => {
      buffered = Buffer.concat([buffered, chunk]);
      for (let end; (end = buffered.indexOf(0)) >= 0;) {
        const message = JSON.parse(buffered.subarray(0, end).toString('utf8'));
        buffered = buffered.subarray(end + 1);
        this.receive(message);
      }
    });
    child.stderr.on('data', (chunk) => {
      this.log = (this.log + chunk.toString('utf8')).slice(-20000);
    });
    child.on('exit', (code, signal) => {
      this.exited = true;
      for (const { reject } of this.pending.values())
        reject(new Error(`Chromium ended (${signal || code}) before it answered\n${this.log}`));
      this.pending.clear();
    });
  }

  receive(message) {
    if (message.id !== undefined) {
      const waiter = this.pending.get(message.id);
      if (!waiter) return;
      this.pending.delete(message.id);
      if (message.error) waiter.reject(new Error(`${waiter.method}: ${message.error.message}`));
      else waiter.resolve(message.result);
      return;
    }
    for (const listener of this.listeners) listener(message.method, message.params || {});
  }

  // Every event, browser-wide and the page's: listener(method, params).
  on(listener) {
    this.listeners.push(listener);
  }

  // A browser-wide command.
  send(method, params = {}, sessionId = undefined, timeoutMs = 30000) {
    if (this.exited) return Promise.reject(new Error(`Chromium has ended\n${this.log}`));
    const id = ++this.nextId;
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => {
        this.pending.delete(id);
        reject(new Error(`${method}: no answer within ${timeoutMs} ms`));
      }, timeoutMs);
      this.pending.set(id, {
        method,
        resolve: (value) => { clearTimeout(timer); resolve(value); },
        reject: (error) => { clearTimeout(timer); reject(error); },
      });
      this.child.stdio[3].write(JSON.stringify({ id, method, params, sessionId }) + '\0');
    });
  }

  // A command to the page.
  call(method, params = {}) {
    return this.send(method, params, this.session);
  }

  // The value of a JavaScript expression in the page (awaited when it is a promise).
  async evaluate(expression) {
    const { result, exceptionDetails } = await this.call('Runtime.evaluate',
      { expression, returnByValue: true, awaitPromise: true });
    if (exceptionDetails) throw new Error(`in the page: ${exceptionDetails.exception?.description || exceptionDetails.text}`);
    return result.value;
  }

  // Waits until expression is true in the page; fails after timeoutMs. Until
  // a navigation has made the new document, the page may have no body yet:
  // an expression that throws counts as not yet true.
  async waitFor(expression, timeoutMs = 20000, what = expression) {
    const until = Date.now() + timeoutMs;
    for (;;) {
      if (await this.evaluate(`(() => { try { return Boolean(${expression}); } catch { return false; } })()`)) return;
      if (Date.now() > until) throw new Error(`timed out waiting for ${what}`);
      await new Promise((resolve) => setTimeout(resolve, 25));
    }
  }

  // After the page has drawn two more frames: what it shows is on screen.
  settle() {
    return this.evaluate('new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => done(true))))');
  }

  async screenshot(clip) {
    const { data } = await this.call('Page.captureScreenshot', { format: 'png', clip: { ...clip, scale: 1 } });
    return Buffer.from(data, 'base64');
  }

  async key(key, code, keyCode) {
    for (const type of ['keyDown', 'keyUp'])
      await this.call('Input.dispatchKeyEvent', { type, key, code, windowsVirtualKeyCode: keyCode, nativeVirtualKeyCode: keyCode });
  }

  async click(x, y) {
    await this.call('Input.dispatchMouseEvent', { type: 'mouseMoved', x, y });
    for (const type of ['mousePressed', 'mouseReleased'])
      await this.call('Input.dispatchMouseEvent', { type, x, y, button: 'left', buttons: type === 'mousePressed' ? 1 : 0, clickCount: 1 });
  }

  async move(x, y) {
    await this.call('Input.dispatchMouseEvent', { type: 'mouseMoved', x, y });
  }

  // A left-button drag from one point to another, in steps moves.
  async drag(from, to, steps = 8) {
    await this.move(from.x, from.y);
    await this.call('Input.dispatchMouseEvent', { type: 'mousePressed', ...from, button: 'left', buttons: 1, clickCount: 1 });
    for (let i = 1; i <= steps; ++i) {
      const x = from.x + (to.x - from.x) * i / steps, y = from.y + (to.y - from.y) * i / steps;
      await this.call('Input.dispatchMouseEvent', { type: 'mouseMoved', x, y, button: 'left', buttons: 1 });
    }
    await this.call('Input.dispatchMouseEvent', { type: 'mouseReleased', ...to, button: 'left', buttons: 0, clickCount: 1 });
  }

  // Makes the page's window width x height CSS pixels.
  async resize(width, height) {
    await this.call('Emulation.setDeviceMetricsOverride', { width, height, deviceScaleFactor: 1, mobile: false });
  }

  async close() {
    if (!this.exited) {
      const ended = new Promise((resolve) => this.child.once('exit', resolve));
      this.send('Browser.close').catch(() => {});
      const timer = setTimeout(() => this.child.kill('SIGKILL'), 5000);
      await ended;
      clearTimeout(timer);
    }
    fs.rmSync(this.profile, { recursive: true, force: true });
  }
}
