/* The functions the web process module gives the notebook's pages. */
#ifndef VELLUMRY_PAGE_EXTENSION_H
#define VELLUMRY_PAGE_EXTENSION_H

#include <JavaScriptCore/JavaScript.h>
#include <webkit2/webkit-web-extension.h>

/* Looks up what page_memory_release needs; once, as the module loads. */
void page_memory_init(void);
/* window.__VELLUMRY_RELEASE_MEMORY__(): a full collection of what the page let go. */
void page_memory_release(gpointer page);

/* window.__VELLUMRY_LARGE_CALL__(token, command, pieces, done): sends a call's arguments (JSON
 * text in an array of Uint8Array pieces) to the program; `done` is called with the answer's
 * bytes, or with null when the call could not go this way. Answers false when it could not be
 * sent at all. */
JSObjectRef page_large_call_function(JSContextRef context, WebKitWebPage* page);

#endif
