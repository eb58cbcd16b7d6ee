// Signed self-update with the test program and a fake feed on the test feed port: check,
// download, the queue, the install that starts the staged program, the queued install at
// start-up and its refusals, and the apply mode decided before the single-instance guard.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { chmodSync, copyFileSync, cpSync, existsSync, mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, test } from 'node:test';

import * as h from './harness.mjs';
import { testConfig } from '../tests/servers/https-server.mjs';
import { startUpdateFeed } from '../tests/servers/update-feed.mjs';

// The staged "new version": records how it was started. It writes its environment's names
// last, so a non-empty apply-env.txt means both files are whole.
const PAYLOAD = Buffer.from(
  '#!/bin/sh\nprintf "%s\\n" "$@" > "$QUORVALE_NOTES_TEST_DIR/apply-args.txt"\n' +
    'env | cut -d= -f1 | sort > "$QUORVALE_NOTES_TEST_DIR/apply-env.txt"\n',
);

// A portable copy of the test program in the test folder.
const portableCopy = (testDir) => {
  const copy = join(testDir, 'app', 'vellumry');
  mkdirSync(join(testDir, 'app'), { recursive: true });
  copyFileSync(h.testBinary, copy);
  chmodSync(copy, 0o755);
  return { PORTABLE_EXECUTABLE_FILE: copy };
};

const state = (testDir) => JSON.parse(readFileSync(join(testDir, 'app-data', 'updates', 'state.json'), 'utf8'));
// Ends the program (and its WebDriver session) but keeps the X server and test folders.
const stop = async (program) => {
  await program?.session.end();
  if (program?.driverChild?.pid) {
    try {
      process.kill(-program.driverChild.pid, 'SIGKILL');
    } catch {
      // already gone
    }
  }
};

// The staged program runs detached from the program that started it.
const waitForStagedProgram = (testDir) =>
  h.waitFor('the staged program', () => {
    const env = join(testDir, 'apply-env.txt');
    return existsSync(env) && readFileSync(env, 'utf8').length > 0;
  });

const ok = async (promise) => {
  const answer = await promise;
  assert.equal(answer.ok, true, answer.error);
  return answer.value;
};

// A portable test copy that downloads 1.4.0 from the feed and queues it for the next start,
// then ends; answers the finished run and the queue's answer.
async function queueUpdateAndStop(display) {
  const feed = await startUpdateFeed({ port: testConfig().feedPort, release: { version: '1.4.0', payload: PAYLOAD } });
  let first;
  try {
    first = await h.startProgram(display, [], { program: h.testBinary, prepare: portableCopy });
    await ok(first.session.bridge('updates.check'));
    await ok(first.session.bridge('updates.download'));
    const queued = await ok(first.session.bridge('updates.queue'));
    return { first, queued };
  } finally {
    await stop(first);
    await feed.close();
  }
}

h.endToEnd('signed self-update', (display) => {
  describe('with the test program', { skip: h.testBinary ? undefined : 'VELLUMRY_TEST_BIN is not set' }, () => {
    test('check, download, queue twice, install: the staged program gets exactly the apply switch', async () => {
      const feed = await startUpdateFeed({ port: testConfig().feedPort, release: { version: '1.4.0', payload: PAYLOAD } });
      let program;
      try {
        program = await h.startProgram(display(), [], { program: h.testBinary, prepare: portableCopy });
        const { session, testDir } = program;
        assert.equal((await ok(session.bridge('updates.status'))).phase, 'idle');
        const checked = await ok(session.bridge('updates.check'));
        assert.deepEqual([checked.phase, checked.availableVersion], ['available', '1.4.0']);
        const downloaded = await ok(session.bridge('updates.download'));
        assert.deepEqual([downloaded.phase, downloaded.progress], ['ready', 100]);
        assert.equal((await ok(session.bridge('updates.queue'))).queued, true);
        assert.equal(state(testDir).queued, true);
        assert.equal((await ok(session.bridge('updates.queue'))).queued, false);
        const id = state(testDir).pending;
        session.bridge('updates.install', null).catch(() => {});
        await waitForStagedProgram(testDir);
        assert.equal(readFileSync(join(testDir, 'apply-args.txt'), 'utf8'), `--vellumry-apply-update=${id}\n`);
        const names = readFileSync(join(testDir, 'apply-env.txt'), 'utf8').split('\n');
        assert.ok(!names.includes('PORTABLE_EXECUTABLE_FILE'));
        assert.equal(state(testDir).queued, false);
      } finally {
        await stop(program);
        await feed.close();
      }
    });

    test('the queued install at start-up, refused when the program moved or changed', async () => {
      const { first, queued } = await queueUpdateAndStop(display());
      assert.equal(queued.queued, true);
      const { testDir, env } = first;
      // A start that opens the notebook keeps running; it is ended after a few seconds.
      const start = (extra, args = []) =>
        spawnSync(h.testBinary, args, { env: { ...env, ...extra }, timeout: 8_000, killSignal: 'SIGKILL', stdio: 'ignore' });
      const args = join(testDir, 'apply-args.txt');

      // Changed: the target's bytes differ from the job's oldHash.
      const target = env.PORTABLE_EXECUTABLE_FILE;
      const original = readFileSync(target);
      writeFileSync(target, Buffer.concat([original, Buffer.from('x')]));
      assert.notEqual(start({}).status, 0);
      assert.ok(!existsSync(args));
      assert.equal(state(testDir).queued, true);
      writeFileSync(target, original);

      // A health-confirming start never installs.
      assert.notEqual(start({}, ['--vellumry-update-health=x']).status, 0);
      assert.ok(!existsSync(args));
      assert.equal(state(testDir).queued, true);

      const installed = start({});
      assert.equal(installed.status, 0);
      // The staged program runs in its own session and may still be starting.
      await waitForStagedProgram(testDir);
      assert.equal(readFileSync(args, 'utf8'), `--vellumry-apply-update=${state(testDir).pending}\n`);
      assert.equal(state(testDir).queued, false);

      // Moved: another copy of the same program is not the job's target; loading the saved
      // state lets go of the job, and nothing installs.
      rmSync(args);
      const statePath = join(testDir, 'app-data', 'updates', 'state.json');
      writeFileSync(statePath, JSON.stringify({ ...state(testDir), queued: true }));
      const moved = join(testDir, 'elsewhere', 'vellumry');
      mkdirSync(join(testDir, 'elsewhere'));
      copyFileSync(h.testBinary, moved);
      chmodSync(moved, 0o755);
      const refused = start({ PORTABLE_EXECUTABLE_FILE: moved });
      assert.notEqual(refused.status, 0, 'a moved copy must not install and exit');
      assert.ok(!existsSync(args));
    });

    test('an apply that never finished is shown as failed and not installed again', async () => {
      const { first } = await queueUpdateAndStop(display());
      const id = state(first.testDir).pending;
      writeFileSync(
        join(first.testDir, 'app-data', 'updates', id, 'result.json'),
        JSON.stringify({ status: 'prepared', version: '1.4.0' }),
      );
      const again = await h.startProgram(display(), [], {
        program: h.testBinary,
        prepare: (testDir) => {
          cpSync(join(first.testDir, 'app-data'), join(testDir, 'app-data'), { recursive: true });
          return { PORTABLE_EXECUTABLE_FILE: first.env.PORTABLE_EXECUTABLE_FILE };
        },
      });
      try {
        const status = await ok(again.session.bridge('updates.status'));
        assert.deepEqual(
          [status.phase, status.message, status.queued],
          ['error', 'The last update did not finish. Check for updates to try again.', false],
        );
        const saved = state(again.testDir);
        assert.deepEqual([saved.failedVersion, saved.queued], ['1.4.0', false]);
      } finally {
        await stop(again);
      }
    });

    test('a download whose server stops sending gives up with our sentence and leaves no job folder', async () => {
      const feed = await startUpdateFeed({
        port: testConfig().feedPort,
        release: { version: '1.4.0', payload: PAYLOAD },
        knobs: { stall: true },
      });
      let program;
      try {
        program = await h.startProgram(display(), [], { program: h.testBinary, prepare: portableCopy });
        assert.equal((await ok(program.session.bridge('updates.check'))).phase, 'available');
        // The asset's headers come, then nothing: the download ends once 20 s pass without a byte.
        const status = await ok(program.session.bridge('updates.download'));
        assert.deepEqual(
          [status.phase, status.message],
          ['error', 'The update download stopped: nothing arrived for 20 seconds. Check your connection and try again.'],
        );
        assert.deepEqual(readdirSync(join(program.testDir, 'app-data', 'updates')), ['state.json']);
      } finally {
        await stop(program);
        await feed.close();
      }
    });

    test('a copy that cannot update itself shows "unavailable"', async () => {
      const program = await h.startProgram(display(), [], { program: h.testBinary });
      try {
        const status = await ok(program.session.bridge('updates.status'));
        // Run from the build folder: a copy built from source, updated by building it again.
        assert.equal(status.phase, 'unavailable');
        assert.match(status.message, /^This copy was built from source and does not update itself: build it again/);
      } finally {
        await stop(program);
      }
    });
  });

  describe('the apply mode', () => {
    test('an apply process started while a copy runs is not handed over to it', async () => {
      const program = await h.startProgram(display());
      try {
        const again = h.launchAgain(program.env, ['--vellumry-apply-update=not-a-job']);
        assert.equal(again.code, 1, again.stderr);
      } finally {
        await stop(program);
      }
    });
  });
});
