// A real update from the test program to the same program one release later: the page asks
// for the install, the old copy ends, the apply process swaps the executable in, and the new
// version confirms its health, or fails to start and the previous executable comes back.
import assert from 'node:assert/strict';
import { chmodSync, copyFileSync, existsSync, mkdirSync, readFileSync, readdirSync, readlinkSync, rmSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { describe, test } from 'node:test';

import * as h from './harness.mjs';
import { testConfig } from '../tests/servers/https-server.mjs';
import { startUpdateFeed } from '../tests/servers/update-feed.mjs';

const nextBinary = h.testBinary && join(dirname(h.testBinary), 'vellumry-test-next');
const skip = !h.testBinary ? 'VELLUMRY_TEST_BIN is not set' : !existsSync(nextBinary ?? '') ? 'vellumry-test-next is not built' : undefined;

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
const runningAt = (path) =>
  readdirSync('/proc')
    .filter((entry) => /^\d+$/.test(entry))
    .filter((entry) => {
      try {
        return readlinkSync(`/proc/${entry}/exe`) === path && h.isRunning(Number(entry));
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
async function installNext(display, { beforeInstall } = {}) {
  const next = readFileSync(nextBinary);
  const feed = await startUpdateFeed({ port: testConfig().feedPort, release: { version: testConfig().nextVersion, payload: next } });
  try {
    const program = await h.startProgram(display, [], { program: h.testBinary, prepare: portableCopy });
    const { session, testDir, env } = program;
    const old = readFileSync(env.PORTABLE_EXECUTABLE_FILE);
    assert.equal((await ok(session.bridge('updates.status'))).version, '1.3.3');
    assert.equal((await ok(session.bridge('updates.check'))).availableVersion, testConfig().nextVersion);
    assert.equal((await ok(session.bridge('updates.download'))).phase, 'ready');
    const id = readJson(join(testDir, 'app-data', 'updates', 'state.json')).pending;
    beforeInstall?.(testDir);
    session.bridge('updates.install', null).catch(() => {});
    await h.waitFor('the old copy to end', () => !h.isRunning(h.programPid(program.driverChild.pid, h.testBinary) ?? 0), 30_000);
    await program.session.end();
    return { testDir, target: env.PORTABLE_EXECUTABLE_FILE, job: join(testDir, 'app-data', 'updates', id), old, next };
  } finally {
    await feed.close();
  }
}

const finalResult = (job) => async () => {
  const path = join(job, 'result.json');
  if (!existsSync(path)) return undefined;
  const result = readJson(path);
  return ['complete', 'rolled-back', 'rollback-needed', 'failed'].includes(result.status) ? result : undefined;
};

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
      // A notebook location that is not a file ends every start before the page opens.
      const { testDir, target, job, old, next } = await installNext(display(), {
        beforeInstall: (dir) => {
          const location = join(dir, 'app-data', 'notebook-location.json');
          rmSync(location, { force: true });
          mkdirSync(location);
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
        await h.waitFor('the previous version to start again', () =>
          (readFileSync(join(testDir, 'startup-error.txt'), 'utf8').match(/notebook folder could not be checked/g) ?? []).length === 2,
        );
      } finally {
        endAll(runningAt(target));
      }
    });
  });
});
