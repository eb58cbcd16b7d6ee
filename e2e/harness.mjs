// Drives the real program under Xvfb with WebKitWebDriver. Every process started here is
// a process-group leader and is stopped by stopAll(), also when a test fails.
import { spawn, spawnSync } from 'node:child_process';
import { mkdtempSync, mkdirSync, readFileSync, readdirSync, readlinkSync, realpathSync, rmSync, existsSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';

export const binary = process.env.VELLUMRY_BIN;
// The same program with the test configuration: loopback services and the test CA.
export const testBinary = process.env.VELLUMRY_TEST_BIN;
export const skipReason = binary
  ? undefined
  : 'VELLUMRY_BIN is not set: build the program and point VELLUMRY_BIN at the executable to run these tests';

const started = new Set();
const folders = new Set();

function track(child, name) {
  child.name = name;
  started.add(child);
  child.once('exit', () => started.delete(child));
  return child;
}

function killGroup(child, signal) {
  try {
    process.kill(-child.pid, signal);
  } catch {
    // already gone
  }
}

export async function stopAll() {
  const children = [...started];
  for (const child of children) killGroup(child, 'SIGTERM');
  const deadline = Date.now() + 5000;
  while (started.size && Date.now() < deadline) await sleep(50);
  for (const child of [...started]) killGroup(child, 'SIGKILL');
  for (const folder of folders) rmSync(folder, { recursive: true, force: true });
  folders.clear();
}

// Last resort when the runner itself is ended: nothing may outlive it.
process.once('exit', () => {
  for (const child of started) killGroup(child, 'SIGKILL');
  for (const folder of folders) rmSync(folder, { recursive: true, force: true });
});

export function tempFolder(prefix) {
  const folder = mkdtempSync(join(tmpdir(), prefix));
  folders.add(folder);
  return folder;
}

export function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

async function waitFor(what, check, timeoutMs = 30000) {
  const deadline = Date.now() + timeoutMs;
  let last;
  while (Date.now() < deadline) {
    try {
      const value = await check();
      if (value) return value;
    } catch (error) {
      last = error;
    }
    await sleep(100);
  }
  throw new Error(`Timed out waiting for ${what}${last ? `: ${last.message}` : ''}`);
}

// An X server of our own; its display number is chosen by the server.
export async function startXvfb() {
  const child = track(
    // -noreset: a server whose last client leaves resets itself, and a program started again
    // at that moment (a restart test) hung before its first window. -ardelay 60000: no key
    // repeat; xdotool held off the processor between a key's press and release on a loaded
    // machine made the server repeat the key ("aa      bbbbbb" for "aa bb").
    spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1600x1000x24', '-nolisten', 'tcp', '-noreset', '-ardelay', '60000'], {
      detached: true,
      stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
    }),
    'Xvfb',
  );
  const display = await new Promise((resolve, reject) => {
    let text = '';
    child.once('error', reject);
    child.once('exit', (code) => reject(new Error(`Xvfb ended with ${code} before it was ready`)));
    child.stdio[3].on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) resolve(`:${text.trim()}`);
    });
  });
  return { display, child };
}

// The environment the program sees in test mode, with a test folder of its own.
// `testDir`: an earlier run's folder, to start the program again on what it left.
export async function testEnvironment(display, testDir = tempFolder('vellumry-e2e-')) {
  const runtimeDir = join(testDir, 'runtime');
  mkdirSync(runtimeDir, { mode: 0o700, recursive: true });
  return {
    testDir,
    env: {
      ...process.env,
      DISPLAY: display,
      QUORVALE_NOTES_TEST_DIR: testDir,
      VELLUMRY_TEST_CDP_PORT: String(await freePort()),
      // A private runtime folder keeps the single-instance socket apart from any other copy.
      XDG_RUNTIME_DIR: runtimeDir,
      // No session bus of the desktop: the program must not depend on one.
      DBUS_SESSION_BUS_ADDRESS: 'unix:path=/nonexistent/vellumry-e2e',
      GDK_BACKEND: 'x11',
    },
  };
}

// The start of a request's script, or its other fields, for error messages.
function describeBody(body) {
  if (body === undefined) return '';
  const text = typeof body.script === 'string' ? body.script : JSON.stringify(body);
  return `(${text.replace(/\s+/g, ' ').slice(0, 160)})`;
}

class WebDriver {
  constructor(base) {
    this.base = base;
  }
  async request(method, path, body) {
    // A request the driver never answers names itself, so a log shows which step hung.
    const response = await fetch(`${this.base}${path}`, {
      method,
      headers: { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
      signal: AbortSignal.timeout(120000),
    }).catch((error) => {
      throw new Error(`${method} ${path} ${describeBody(body)}: ${error.message}`);
    });
    const json = await response.json().catch(() => ({}));
    if (!response.ok) {
      const value = json.value ?? {};
      throw new Error(`${method} ${path}: ${value.error ?? response.status} ${value.message ?? ''}`.trim());
    }
    return json.value;
  }
}

export class Session {
  constructor(driver, id, driverChild) {
    this.driver = driver;
    this.id = id;
    this.driverChild = driverChild;
  }
  path(suffix) {
    return `/session/${this.id}${suffix}`;
  }
  execute(script, args = []) {
    return this.driver.request('POST', this.path('/execute/sync'), { script, args });
  }
  executeAsync(script, args = []) {
    return this.driver.request('POST', this.path('/execute/async'), { script, args });
  }
  // Calls a member of window.quorvale, e.g. "windowControls.toggleMaximize", and answers
  // { ok, value } or { ok: false, error } with the message the page saw.
  bridge(member, ...args) {
    return this.executeAsync(
      `const [member, args, done] = [arguments[0], arguments[1], arguments[arguments.length - 1]];
       try {
         const path = member.split('.');
         let owner = window.quorvale;
         for (const key of path.slice(0, -1)) owner = owner[key];
         Promise.resolve(owner[path.at(-1)](...args)).then(
           (value) => done({ ok: true, value: value === undefined ? null : value }),
           (error) => done({ ok: false, error: error && error.message !== undefined ? error.message : String(error) }));
       } catch (error) {
         done({ ok: false, error: 'call failed: ' + String(error) });
       }`,
      [member, args],
    );
  }
  // Invokes a command through the shell directly, as a page could without the bridge object.
  invoke(command, args) {
    return this.executeAsync(
      `const [command, args, done] = [arguments[0], arguments[1], arguments[arguments.length - 1]];
       window.__VELLUMRY__.invoke(command, args).then(
         (value) => done({ ok: true, value: value === undefined ? null : value }),
         (error) => done({ ok: false, error: typeof error === 'string' ? error : String(error && error.message) }));`,
      [command, args ?? {}],
    );
  }
  url() {
    return this.driver.request('GET', this.path('/url'));
  }
  navigate(url) {
    return this.driver.request('POST', this.path('/url'), { url });
  }
  refresh() {
    return this.driver.request('POST', this.path('/refresh'), {});
  }
  windowHandles() {
    return this.driver.request('GET', this.path('/window/handles'));
  }
  currentWindow() {
    return this.driver.request('GET', this.path('/window'));
  }
  switchToWindow(handle) {
    return this.driver.request('POST', this.path('/window'), { handle });
  }
  // The current window's position and size in the toolkit's logical pixels.
  windowRect() {
    return this.driver.request('GET', this.path('/window/rect'));
  }
  setWindowRect(rect) {
    return this.driver.request('POST', this.path('/window/rect'), rect);
  }
  async waitForBridge() {
    await waitFor('the notebook page and its bridge', () =>
      this.execute("return document.readyState === 'complete' && typeof window.quorvale === 'object';"),
    );
  }
  async end() {
    await this.driver.request('DELETE', this.path('')).catch(() => {});
  }
}

// The program's process, found among the driver's children by its executable.
export function programPid(driverPid, program = binary) {
  const executable = realpathSync(program);
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (parent === driverPid && readlinkSync(`/proc/${entry}/exe`) === executable) return Number(entry);
    } catch {
      // the process ended while it was read
    }
  }
  return undefined;
}

// Where a program that never answered its session stands: not running, or what each of its
// threads waits in, so that a start that hangs names its place.
function programState(driverPid, program) {
  const pid = programPid(driverPid, program);
  if (pid === undefined) return 'the program is not running under the driver';
  try {
    const threads = readdirSync(`/proc/${pid}/task`).map((task) => {
      const name = readFileSync(`/proc/${pid}/task/${task}/comm`, 'utf8').trim();
      const wchan = readFileSync(`/proc/${pid}/task/${task}/wchan`, 'utf8').trim();
      return `${name}:${wchan || 'running'}`;
    });
    return `the program (pid ${pid}) has threads ${threads.join(', ')}`;
  } catch (error) {
    return `the program (pid ${pid}) could not be read: ${error.message}`;
  }
}

// The same for the program a session drives, whichever build it is.
export function sessionProgramState(session) {
  const program = [binary, testBinary].find((candidate) => candidate && programPid(session.driverChild.pid, candidate) !== undefined);
  return programState(session.driverChild.pid, program ?? binary);
}

export function isRunning(pid) {
  return existsSync(`/proc/${pid}`) && !readFileSync(`/proc/${pid}/stat`, 'utf8').includes(') Z ');
}

export { waitFor };

// Starts WebKitWebDriver and a session whose browser is the program in test mode; `program`
// may name the test build (testBinary), `testDir` an existing test folder to start in again,
// `prepare(testDir)` put files there and answer variables to add, and `env` add variables
// to the program's environment.
export async function startProgram(display, args = [], { program = binary, testDir: existingTestDir, prepare, env: extra = {} } = {}) {
  const { testDir, env: base } = await testEnvironment(display, existingTestDir);
  const env = { ...base, ...extra };
  if (prepare) Object.assign(env, await prepare(testDir));
  const port = await freePort();
  const driverChild = track(
    spawn('WebKitWebDriver', [`--port=${port}`], { detached: true, env, stdio: ['ignore', 'inherit', 'inherit'] }),
    'WebKitWebDriver',
  );
  const driver = new WebDriver(`http://127.0.0.1:${port}`);
  await waitFor('WebKitWebDriver', async () => (await driver.request('GET', '/status')).ready);
  const created = await driver
    .request('POST', '/session', {
      capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary: program, args } } },
    })
    .catch((error) => {
      throw new Error(`${error.message}; ${programState(driverChild.pid, program)}`);
    });
  const session = new Session(driver, created.sessionId, driverChild);
  await driver.request('POST', session.path('/timeouts'), { script: 60000 });
  await session.waitForBridge();
  return { session, testDir, env, driverChild };
}

// Closes the notebook window the way its close button does and waits until the program has
// ended, leaving its test folder for a later start; `run` is what startProgram answered.
export async function closeProgram(run) {
  const pid = programPid(run.driverChild.pid);
  await run.session.bridge('windowControls.close').catch(() => {});
  await waitFor('the program to end', () => !isRunning(pid));
  await run.session.end();
}

// Runs the program once more, as a second launch would, and answers its exit code.
export function launchAgain(env, args = []) {
  const result = spawnSync(binary, args, { env, timeout: 30000, stdio: ['ignore', 'pipe', 'pipe'] });
  return { code: result.status, signal: result.signal, stderr: String(result.stderr ?? '') };
}

// Declares a file's end-to-end tests on an X server of their own, or one skipped test
// when the program is not built. `body` gets a function answering that server's display.
export function endToEnd(name, body) {
  if (skipReason) {
    test(name, { skip: skipReason }, () => {});
    return;
  }
  let xvfb;
  before(async () => {
    xvfb = await startXvfb();
  });
  after(stopAll);
  body(() => xvfb.display);
}

// The program, started before the enclosing suite's tests; its session ends after them.
// The answer is filled in by then: { session, testDir, env, driverChild }.
export function useProgram(display) {
  const program = {};
  before(async () => {
    Object.assign(program, await startProgram(display()));
  });
  after(() => program.session?.end());
  return program;
}
