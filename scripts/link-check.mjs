// Parses and links the module graph of each script given, without running any of it: a syntax
// error, an imported file that is gone or a name a module no longer exports fails here, as it
// would when the script runs. For the benchmarks, which the test command never runs.
// Needs node --experimental-vm-modules.
import { readFileSync } from 'node:fs';
import { isBuiltin } from 'node:module';
import { resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { SourceTextModule, SyntheticModule } from 'node:vm';

const modules = new Map();

function sourceModule(url) {
  let module = modules.get(url);
  if (!module) {
    module = new SourceTextModule(readFileSync(fileURLToPath(url), 'utf8'), {
      identifier: url,
      // A dynamic import is resolved only when the script runs.
      importModuleDynamically: () => {
        throw new Error('not run');
      },
    });
    modules.set(url, module);
  }
  return module;
}

// A built-in module stands in as a module with the built-in's export names.
async function builtinModule(specifier) {
  let module = modules.get(specifier);
  if (!module) {
    const names = Object.keys(await import(specifier));
    module = new SyntheticModule(names, () => {}, { identifier: specifier });
    modules.set(specifier, module);
  }
  return module;
}

async function link(specifier, referencing) {
  if (isBuiltin(specifier)) return builtinModule(specifier);
  if (!specifier.startsWith('.') && !specifier.startsWith('/')) {
    throw new Error(`${referencing.identifier} imports the package ${specifier}, which this check cannot place.`);
  }
  return sourceModule(new URL(specifier, referencing.identifier).href);
}

let failed = false;
for (const file of process.argv.slice(2)) {
  try {
    const module = sourceModule(pathToFileURL(resolve(file)).href);
    // Linked already as an import of a script before it.
    if (module.status === 'unlinked') await module.link(link);
  } catch (error) {
    failed = true;
    console.error(`${file}: ${error.message}`);
  }
}
if (failed) process.exit(1);
console.log(`${process.argv.length - 2} scripts parse and link.`);
