// Lint of the front end: TypeScript's recommended rules and React's rules of hooks.
import js from '@eslint/js';
import reactHooks from 'eslint-plugin-react-hooks';
import globals from 'globals';
import tseslint from 'typescript-eslint';

// The window globals of the program's bridge.
const BRIDGE_GLOBALS = ['quorvale', 'vellumrySticky', '__VELLUMRY__'];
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
