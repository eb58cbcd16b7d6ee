export * from './base64url';
export * from './kit';
export * from './noteCrypto';
export * from './syncRequest';
export * from './syncPass';
export * from './merge';
export * from './linkSeal';
export * from './approveJoin';
