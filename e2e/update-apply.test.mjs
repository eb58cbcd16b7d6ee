// A real update from the test program to the same program one release later: the page asks
// for the install, the old copy ends, the apply process swaps the executable in (or runs the
// next release's setup over an installed copy), and the new version confirms its health, or
// fails to start or stays silent and the previous version comes back.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { chmodSync, copyFileSync, existsSync, mkdirSync, readFileSync, readdirSync, readlinkSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { describe, test } from 'node:test';

import * as h from './harness.mjs';
import { testConfig } from '../tests/servers/https-server.mjs';
import { startUpdateFeed } from '../tests/servers/update-feed.mjs';

const nextBinary = h.testBinary && join(dirname(h.testBinary), 'vellumry-test-next');
// What the next release's setup installs: the same program without its debug information.
const nextSetupProgram = h.testBinary && join(dirname(h.testBinary), 'setup-test-next-payload', 'vellumry');
const skip = !h.testBinary ? 'VELLUMRY_TEST_BIN is not set' : !existsSync(nextBinary ?? '') ? 'vellumry-test-next is not built' : undefined;
// The setups that install the test program and the next one per user.
const setupBinary = h.testBinary && join(dirname(h.testBinary), 'vellumry-setup-test');
const nextSetupBinary = h.testBinary && join(dirname(h.testBinary), 'vellumry-setup-test-next');
const skipInstalled =
  skip ?? (!existsSync(setupBinary ?? '') || !existsSync(nextSetupBinary ?? '') ? 'the test setups are not built' : undefined);
const skipSetup = !h.testBinary ? 'VELLUMRY_TEST_BIN is not set' : !existsSync(setupBinary) ? 'the test setup is not built' : undefined;
const installationGuid = '3c6f2d4e-9a1b-4e7c-8d25-6b0f41a7e93c';

const portableCopy = (testDir) => {
  const copy = join(testDir, 'app', 'vellumry');
  mkdirSync(join(testDir, 'app'), { recursive: true });
  copyFileSync(h.testBinary, copy);
  chmodSync(copy, 0o755);
  return { PORTABLE_EXECUTABLE_FILE: copy };
};

const ok = async (promise) => {
  const answer = await promise;
  assert.equal(answer.ok, true, answer.error);
  return answer.value;
};

const readJson = (path) => JSON.parse(readFileSync(path, 'utf8'));

// Processes whose executable is `path` (the started copies live outside the harness's groups).
const runningAt = (path, { health } = {}) =>
  readdirSync('/proc')
    .filter((entry) => /^\d+$/.test(entry))
    .filter((entry) => {
      try {
        if (readlinkSync(`/proc/${entry}/exe`) !== path || !h.isRunning(Number(entry))) return false;
        return health === undefined || readFileSync(`/proc/${entry}/cmdline`, 'utf8').includes('--vellumry-update-health=') === health;
      } catch {
        return false;
      }
    })
    .map(Number);

const endAll = (pids) => {
  for (const pid of pids) {
    try {
      process.kill(pid, 'SIGKILL');
    } catch {
      // already gone
    }
  }
};

// Downloads the next release in the old copy and asks the page for the install. Answers the
// job's folder, the target and the old and new bytes.
// `installed`: { exe, testDir, env } of a copy the test setup installed, else a portable copy.
// `install` false: only download, and end the old copy without asking for the install.
async function installNext(display, { beforeInstall, env: extra = {}, installed, install = true } = {}) {
  const next = readFileSync(nextBinary);
  const installer = installed ? readFileSync(nextSetupBinary) : undefined;
  const release = { version: testConfig().nextVersion, payload: next, installer };
  const feed = await startUpdateFeed({ port: testConfig().feedPort, release });
  try {
    const binary = installed?.exe ?? h.testBinary;
    const program = await h.startProgram(
      display,
      [],
      installed
        ? { program: binary, testDir: installed.testDir, env: { ...installed.env, ...extra } }
        : { program: binary, prepare: portableCopy, env: extra },
    );
    const { session, testDir, env } = program;
    const target = installed?.exe ?? env.PORTABLE_EXECUTABLE_FILE;
    const old = readFileSync(target);
    assert.equal((await ok(session.bridge('updates.status'))).version, '1.3.3');
    assert.equal((await ok(session.bridge('updates.check'))).availableVersion, testConfig().nextVersion);
    assert.equal((await ok(session.bridge('updates.download'))).phase, 'ready');
    const id = readJson(join(testDir, 'app-data', 'updates', 'state.json')).pending;
    const job = join(testDir, 'app-data', 'updates', id);
    if (!install) {
      await program.session.end();
      return { testDir, env, target, job, id, old, next };
    }
    beforeInstall?.(testDir, target);
    session.bridge('updates.install', null).catch(() => {});
    await h.waitFor('the old copy to end', () => !h.isRunning(h.programPid(program.driverChild.pid, binary) ?? 0), 30_000);
    await program.session.end();
    return { testDir, env, target, job, id, old, next };
  } finally {
    await feed.close();
  }
}

// The test program installed by its setup into a home of the test's own; `setupEnv` is the
// setup's whole environment, `printed` what it wrote to standard output.
async function installedCopy(display, args = ['/S', '/currentuser']) {
  const { testDir, env } = await h.testEnvironment(display);
  const home = { HOME: join(testDir, 'home'), XDG_DATA_HOME: join(testDir, 'share') };
  const setupEnv = { ...env, ...home };
  const ran = spawnSync(setupBinary, args, { env: setupEnv, encoding: 'utf8', timeout: 120_000 });
  assert.equal(ran.status, 0, ran.stderr);
  return { testDir, env: home, setupEnv, printed: ran.stdout, exe: join(home.XDG_DATA_HOME, 'vellumry', 'app', 'vellumry') };
}

const uninstallRegistration = (testDir) => join(testDir, 'app-data', 'registry', 'uninstall', `${installationGuid}.json`);

const displayVersion = (testDir) => readJson(uninstallRegistration(testDir)).DisplayVersion.data;

// The top-level X windows titled `title`, with their sizes.
const windowsTitled = (display, title) => {
  const tree = spawnSync('xwininfo', ['-display', display, '-root', '-tree'], { encoding: 'utf8' }).stdout ?? '';
  return tree
    .split('\n')
    .filter((line) => line.includes(`"${title}"`))
    .map((line) => {
      const [, id, width, height] = line.match(/(0x[0-9a-f]+) .*?(\d+)x(\d+)[+-]/) ?? [];
      return { id, width: Number(width), height: Number(height) };
    });
};

// Whether the program `pid` has started its page's web process.
const webProcessOf = (pid) =>
  readdirSync('/proc')
    .filter((entry) => /^\d+$/.test(entry))
    .some((entry) => {
      try {
        const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
        const [comm, rest] = [stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')')), stat.slice(stat.lastIndexOf(')') + 2)];
        return comm.startsWith('WebKitWebProc') && Number(rest.split(' ')[1]) === pid;
      } catch {
        return false;
      }
    });

const finalResult = (job) => async () => {
  const path = join(job, 'result.json');
  if (!existsSync(path)) return undefined;
  const result = readJson(path);
  return ['complete', 'rolled-back', 'rollback-needed', 'failed'].includes(result.status) ? result : undefined;
};

// How long a start of the program may take on a loaded machine.
const START_LIMIT_MS = 120_000;

// Installs the next release with its apply killed at `row.step` (`installed` as for
// installNext), ends what runs at the target, starts the program again and waits until
// that start settled the apply and runs past its own start-up; `check` then looks at what
// it left. `row.stop`: the new version is stopped as soon as it starts, so it never
// confirms; `row.confirm`: it confirms before the next start.
async function killedAndStartedAgain(display, row, installed, check) {
  let watcher;
  const stopped = new Set();
  const { env, target, job, id, old, next } = await installNext(display, {
    installed,
    env: { VELLUMRY_TEST_APPLY_KILL_AT: row.step, VELLUMRY_TEST_HEALTH_LIMIT_MS: '3000' },
    beforeInstall: (dir, path) => {
      if (!row.stop) return;
      watcher = setInterval(() => {
        for (const pid of runningAt(path, { health: true })) {
          if (!stopped.has(pid)) process.kill(pid, 'SIGSTOP');
          stopped.add(pid);
        }
      }, 10);
    },
  });
  const journal = join(dirname(job), 'apply.json');
  const payload = join(job, 'payload.exe');
  let again;
  try {
    await h.waitFor('the apply to kill itself', () => existsSync(journal) && runningAt(payload).length === 0, 180_000);
    if (row.confirm) await h.waitFor('the new version to confirm', () => existsSync(join(job, 'healthy.json')));
    clearInterval(watcher);
    endAll(runningAt(target));
    await h.waitFor('the new version to end', () => runningAt(target).length === 0);

    again = spawn(target, [], { env, detached: true, stdio: 'ignore' });
    // The result is written before the journal goes: wait for both. A start on a loaded
    // two-core machine running the other end-to-end lane took longer than the usual limit.
    const settled = finalResult(job);
    const result = await h.waitFor(
      'the next start to settle the apply and remove its journal',
      async () => (existsSync(journal) ? undefined : settled()),
      START_LIMIT_MS,
    );
    const [pid] = await h.waitFor('a program at the target', () => runningAt(target).length === 1 && runningAt(target), START_LIMIT_MS);
    // Past its start-up: its page's web process runs (the test program's window stays hidden).
    await h.waitFor('its web process', () => webProcessOf(pid), START_LIMIT_MS);
    check({ result, target, id, old, next });
  } finally {
    clearInterval(watcher);
    endAll([...stopped, ...(again ? [again.pid] : []), ...runningAt(target), ...runningAt(payload)]);
  }
}

h.endToEnd('the update applied by the next version', (display) => {
  describe('old to new with the test programs', { skip }, () => {
    test('the new version replaces the old one and confirms its health', async () => {
      const { target, job, old, next } = await installNext(display());
      try {
        const result = await h.waitFor('the apply to finish', finalResult(job), 90_000);
        assert.deepEqual(result, { status: 'complete', version: testConfig().nextVersion });
        assert.ok(readFileSync(target).equals(next), 'the target holds the new version');
        assert.ok(readFileSync(`${target}.bak`).equals(old), 'the backup holds the old version');
        const health = readJson(join(job, 'healthy.json'));
        assert.equal(health.version, testConfig().nextVersion);
        assert.equal(runningAt(target).length, 1, 'the new version keeps running');
        assert.deepEqual(readdirSync(dirname(target)).sort(), ['vellumry', 'vellumry.bak']);
      } finally {
        endAll(runningAt(target));
      }
    });

    test('a new version that cannot start is rolled back and the previous one started again', async () => {
      // A stored notebook location below a file cannot be checked, which ends every start
      // before the page opens.
      const { testDir, target, job, old, next } = await installNext(display(), {
        beforeInstall: (dir) => {
          writeFileSync(join(dir, 'a-file'), 'x');
          writeFileSync(join(dir, 'app-data', 'notebook-location.json'), JSON.stringify({ root: join(dir, 'a-file', 'notes') }));
        },
      });
      try {
        const result = await h.waitFor('the apply to finish', finalResult(job), 90_000);
        assert.deepEqual(result, { status: 'rolled-back', version: testConfig().nextVersion });
        assert.ok(readFileSync(target).equals(old), 'the old version is back');
        const id = job.split('/').at(-1);
        assert.ok(readFileSync(`${target}.failed-${id}`).equals(next), 'the failed version is kept aside');
        assert.ok(!existsSync(join(job, 'healthy.json')));
        // Both the new version and the restarted previous one said why they could not open.
        await h.waitFor(
          'the previous version to start again',
          () =>
            (readFileSync(join(testDir, 'startup-error.txt'), 'utf8').match(/notebook folder could not be checked/g) ?? []).length === 2,
        );
      } finally {
        endAll(runningAt(target));
      }
    });

    test('a new version that never confirms is ended at the limit and the previous one started again', async () => {
      // The test program's apply waits 8 s instead of 90 s; the new version is stopped as soon
      // as it starts, so it runs but never confirms.
      let watcher;
      const stopped = new Set();
      const { target, job, old, next, id } = await installNext(display(), {
        env: { VELLUMRY_TEST_HEALTH_LIMIT_MS: '8000' },
        beforeInstall: (dir, path) => {
          watcher = setInterval(() => {
            for (const pid of runningAt(path, { health: true })) {
              if (stopped.has(pid)) continue;
              process.kill(pid, 'SIGSTOP');
              stopped.add(pid);
            }
          }, 10);
        },
      });
      try {
        const result = await h.waitFor('the apply to finish', finalResult(job), 90_000);
        assert.deepEqual(result, { status: 'rolled-back', version: testConfig().nextVersion });
        assert.equal(stopped.size, 1, 'the new version was started once');
        assert.ok(![...stopped].some(h.isRunning), 'the silent new version was ended');
        assert.ok(readFileSync(target).equals(old), 'the old version is back');
        assert.ok(readFileSync(`${target}.failed-${id}`).equals(next), 'the silent version is kept aside');
        const previous = await h.waitFor('the previous version to run again', () => runningAt(target, { health: false })[0]);
        const environment = readFileSync(`/proc/${previous}/environ`, 'utf8').split('\0');
        assert.ok(environment.includes(`PORTABLE_EXECUTABLE_FILE=${target}`), 'it is started as the portable copy');
      } finally {
        clearInterval(watcher);
        endAll(runningAt(target));
      }
    });

    test('the update window is shown while the old program is still busy', async () => {
      const { env, target, job, id, next } = await installNext(display(), { install: false });
      // The old program stands for one still saving: a process the apply must wait for.
      const busy = spawn('sleep', ['60'], { detached: true, stdio: 'ignore' });
      const record = readJson(join(job, 'job.json'));
      writeFileSync(join(job, 'job.json'), JSON.stringify({ ...record, oldPid: busy.pid }));
      const applyEnv = { ...env };
      delete applyEnv.PORTABLE_EXECUTABLE_FILE;
      const apply = spawn(join(job, 'payload.exe'), [`--vellumry-apply-update=${id}`], { env: applyEnv, detached: true, stdio: 'ignore' });
      const ended = new Promise((resolve) => apply.once('exit', (code) => resolve(code)));
      try {
        const [window] = await h.waitFor(
          'the update window',
          () => windowsTitled(display(), 'Updating Vellumry').length && windowsTitled(display(), 'Updating Vellumry'),
        );
        assert.deepEqual([window.width, window.height], [400, 176]);
        const owner = spawnSync('xprop', ['-display', display(), '-id', window.id, '_NET_WM_PID'], { encoding: 'utf8' }).stdout;
        assert.equal(owner.trim(), `_NET_WM_PID(CARDINAL) = ${apply.pid}`, 'the apply process shows it');
        await new Promise((resolve) => setTimeout(resolve, 1500));
        assert.equal(windowsTitled(display(), 'Updating Vellumry').length, 1, 'it stays while the old program runs');
        assert.ok(!readFileSync(target).equals(next), 'nothing is replaced yet');

        busy.kill('SIGKILL');
        const result = await h.waitFor('the apply to finish', finalResult(job), 90_000);
        assert.deepEqual(result, { status: 'complete', version: testConfig().nextVersion });
        assert.equal(await ended, 0);
        assert.deepEqual(windowsTitled(display(), 'Updating Vellumry'), []);
      } finally {
        busy.kill('SIGKILL');
        endAll([apply.pid, ...runningAt(target)]);
      }
    });
  });

  describe('the setup on its own', { skip: skipSetup }, () => {
    test('says what it installed and removed and where (nothing with /S), and the recorded uninstall command removes the copy', async () => {
      for (const [args, command, silent] of [
        [[], 'UninstallString', false],
        [['/S', '/currentuser'], 'QuietUninstallString', true],
      ]) {
        const installed = await installedCopy(display(), args);
        const folder = dirname(installed.exe);
        const entry = join(installed.env.XDG_DATA_HOME, 'applications', 'software.quorvale.notes.desktop');
        assert.equal(installed.printed, silent ? '' : `Installed Vellumry 1.3.3 in ${folder}.\n`);
        assert.ok(existsSync(entry));
        const recorded = readJson(uninstallRegistration(installed.testDir))[command].data;
        // Run from elsewhere, as a desktop's software list would.
        const ran = spawnSync('sh', ['-c', recorded], {
          env: installed.setupEnv,
          cwd: installed.testDir,
          encoding: 'utf8',
          timeout: 60_000,
        });
        assert.equal(ran.status, 0, `${recorded}: ${ran.stderr}`);
        assert.equal(ran.stdout, silent ? '' : `Removed Vellumry from ${folder}.\n`);
        assert.ok(!existsSync(folder), 'the copy is gone');
        assert.ok(!existsSync(entry), 'its desktop entry is gone');
        assert.ok(!existsSync(uninstallRegistration(installed.testDir)), 'its registration is gone');
      }
    });
  });

  describe('an apply killed at each step, then the program started again', { skip }, () => {
    // With a short health limit, an apply whose new version was stopped gets to its rollback.
    // What the next start leaves: the version in place, result.json and the files in the
    // program's folder.
    const rows = [
      { step: 'staging', status: 'failed', version: 'old' },
      { step: 'prepared', status: 'failed', version: 'old' },
      { step: 'swapped', status: 'rolled-back', version: 'old' },
      { step: 'installed', status: 'rolled-back', version: 'old' },
      { step: 'health', confirm: true, status: 'complete', version: 'new' },
      { step: 'health', stop: true, status: 'rolled-back', version: 'old' },
      { step: 'restoring', stop: true, status: 'rolled-back', version: 'old' },
      { step: 'restored', stop: true, status: 'rolled-back', version: 'old' },
    ];
    for (const row of rows) {
      test(`killed at "${row.step}"${row.confirm ? ', the new version confirmed' : ''}`, () =>
        killedAndStartedAgain(display(), row, undefined, ({ result, target, id, old, next }) => {
          assert.equal(result.status, row.status);
          assert.ok(readFileSync(target).equals(row.version === 'new' ? next : old), `the ${row.version} version is in place`);
          const beside = {
            failed: ['vellumry'],
            'rolled-back': ['vellumry', `vellumry.failed-${id}`],
            complete: ['vellumry', 'vellumry.bak'],
          };
          assert.deepEqual(readdirSync(dirname(target)).sort(), beside[row.status]);
        }));
    }
  });

  describe('an installed apply killed at each step, then the program started again', { skip: skipInstalled }, () => {
    // As for the portable copy. Killed while the setup runs, the setup may have finished or
    // not by the next start: either way the previous installation comes back.
    const rows = [
      { step: 'copying', status: ['failed'], version: 'old' },
      { step: 'prepared', status: ['failed'], version: 'old' },
      { step: 'installing', status: ['failed', 'rolled-back'], version: 'old' },
      { step: 'installed', status: ['rolled-back'], version: 'old' },
      { step: 'health', confirm: true, status: ['complete'], version: 'new' },
      { step: 'health', stop: true, status: ['rolled-back'], version: 'old' },
      { step: 'restoring', stop: true, status: ['rolled-back'], version: 'old' },
      { step: 'restored', stop: true, status: ['rolled-back'], version: 'old' },
    ];
    for (const row of rows) {
      test(`killed at "${row.step}"${row.confirm ? ', the new version confirmed' : ''}`, async () => {
        const installed = await installedCopy(display());
        const folder = dirname(installed.exe);
        await killedAndStartedAgain(display(), row, installed, ({ result, target, id, old }) => {
          assert.ok(row.status.includes(result.status), `${result.status} is one of ${row.status}`);
          const bytes = row.version === 'new' ? readFileSync(nextSetupProgram) : old;
          assert.ok(readFileSync(target).equals(bytes), `the ${row.version} version is in place (${JSON.stringify(result)})`);
          assert.equal(displayVersion(installed.testDir), row.version === 'new' ? testConfig().nextVersion : '1.3.3');
          const app = folder.split('/').pop();
          const beside = { failed: [app], 'rolled-back': [app, `${app}.failed-${id}`], complete: [app, `${app}.backup-${id}`] };
          assert.deepEqual(readdirSync(dirname(folder)).sort(), beside[result.status]);
        });
      });
    }
  });

  describe("an installed copy updated by the next release's setup", { skip: skipInstalled }, () => {
    test('the setup replaces the copy, the registration follows and the new version confirms', async () => {
      const installed = await installedCopy(display());
      assert.equal(displayVersion(installed.testDir), '1.3.3');
      const folder = dirname(installed.exe);
      const { target, job, old, id } = await installNext(display(), { installed });
      try {
        const result = await h.waitFor('the apply to finish', finalResult(job), 180_000);
        assert.deepEqual(result, { status: 'complete', version: testConfig().nextVersion, backup: `${folder}.backup-${id}` });
        assert.ok(readFileSync(target).equals(readFileSync(nextSetupProgram)), 'the installed copy holds the new version');
        assert.ok(readFileSync(join(`${folder}.backup-${id}`, 'vellumry')).equals(old), 'the recovery copy holds the old one');
        assert.equal(displayVersion(installed.testDir), testConfig().nextVersion);
        assert.equal(readJson(join(folder, 'resources', 'vellumry-installed.json')).version, testConfig().nextVersion);
        const health = readJson(join(job, 'healthy.json'));
        assert.equal(health.version, testConfig().nextVersion);
        assert.deepEqual(runningAt(target), [health.pid], 'the new version keeps running');
      } finally {
        endAll(runningAt(target));
      }
    });
  });
});
