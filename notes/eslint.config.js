// Lint of the front end: TypeScript's recommended rules, React's rules of hooks, and the
// folder layers of src/ (the page's counterpart of scripts/check_layers.sh).
import js from '@eslint/js';
import { createNodeResolver, importX } from 'eslint-plugin-import-x';
import reactHooks from 'eslint-plugin-react-hooks';
import globals from 'globals';
import { readdirSync } from 'node:fs';
import tseslint from 'typescript-eslint';

// The folders of src/, lowest first. A folder imports only the folders of earlier rows;
// the folders of one row never import each other. main.tsx starts the page from chrome/.
const LAYERS = [
  ['theme'], // style sheets, imported for their effect
  ['lib'], // helpers that know nothing of notes: text, lists, slugs, file names, downloads
  ['model', 'ui'], // the notebook document and its pure operations; components with no feature in them
  ['bridge'], // what the native side offers the page
  ['store'], // the notebook loaded, saved and locked through the bridge
  ['editors', 'read', 'visual'], // the three views of a note: source editor, read view, visual editor
  ['find', 'graph', 'security', 'sticky', 'sync', 'transfer', 'updates'], // features; none imports another
  ['dialogs'], // the notebook window's dialogs, built from the features' panels
  ['workspace'], // the notebook window's page
  ['chrome'], // start-up and the window's title bar; picks the page a window shows
];

const here = import.meta.dirname;
const placed = LAYERS.flat();
for (const entry of readdirSync(`${here}/src`, { withFileTypes: true })) {
  if (entry.isDirectory() && !placed.includes(entry.name)) {
    throw new Error(`src/${entry.name} is not in the table of layers (notes/eslint.config.js).`);
  }
}

// One zone per folder: it may not import its row's other folders nor any folder of a later row.
const zones = LAYERS.flatMap((row, index) => {
  const below = LAYERS.slice(0, index).flat();
  const later = LAYERS.slice(index + 1).flat();
  return row
    .map((folder) => ({
      target: `./src/${folder}`,
      from: [...row.filter((other) => other !== folder), ...later].map((other) => `./src/${other}`),
      message: `src/${folder} may import only ${below.length > 0 ? below.join(', ') : 'no other folder'} (layers in eslint.config.js).`,
    }))
    .filter((zone) => zone.from.length > 0);
});

// The window globals of the program's bridge.
const BRIDGE_GLOBALS = ['quorvale', 'vellumrySticky', '__VELLUMRY__', '__VELLUMRY_RELEASE_MEMORY__'];
const BRIDGE_NAMES = `/^(${BRIDGE_GLOBALS.join('|')})$/`;
const BRIDGE_MESSAGE = 'Use notebookBridge() or stickyBridge() from bridge/client.ts (or the store).';

export default tseslint.config(
  { ignores: ['node_modules/**', '../desktop-dist/**'] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    files: ['**/*.{ts,tsx}'],
    languageOptions: { globals: { ...globals.browser } },
    plugins: { 'react-hooks': reactHooks },
    rules: {
      ...reactHooks.configs['recommended-latest'].rules,
      '@typescript-eslint/no-unused-vars': ['error', { argsIgnorePattern: '^_', varsIgnorePattern: '^_' }],
    },
  },
  {
    files: ['src/**/*.{ts,tsx}'],
    plugins: { 'import-x': importX },
    settings: {
      'import-x/resolver-next': [createNodeResolver({ extensions: ['.ts', '.tsx', '.js', '.mjs'] })],
      // The modules the cycle check reads for their imports.
      'import-x/extensions': ['.ts', '.tsx', '.js', '.mjs'],
    },
    rules: {
      'import-x/no-restricted-paths': ['error', { basePath: here, zones }],
      // An import the resolver cannot place would slip past the layers.
      'import-x/no-unresolved': ['error', { ignore: ['^[^.]'] }],
      // Modules that import each other, even for a type only, are one module split in two.
      'import-x/no-cycle': ['error', { ignoreExternal: true, includeTypes: true }],
    },
  },
  {
    // The page reaches the program only through bridge/client.ts (and the store over it).
    files: ['src/**/*.{ts,tsx}'],
    ignores: ['src/bridge/**'],
    rules: {
      'no-restricted-globals': ['error', ...BRIDGE_GLOBALS.map((name) => ({ name, message: BRIDGE_MESSAGE }))],
      'no-restricted-syntax': [
        'error',
        { selector: `MemberExpression[property.name=${BRIDGE_NAMES}]`, message: BRIDGE_MESSAGE },
        { selector: `MemberExpression[property.value=${BRIDGE_NAMES}]`, message: BRIDGE_MESSAGE },
      ],
    },
  },
  {
    files: ['scripts/**/*.mjs', 'test/**/*.ts', '*.config.{js,ts}'],
    languageOptions: { globals: { ...globals.node } },
  },
);
