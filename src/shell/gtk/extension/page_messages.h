/* What the web process module and the program say to each other about a page's large calls.
 * A call's arguments and its answer each travel as a sealed memory file: the engine's own
 * channels carry a notebook's megabytes at a few tens of megabytes a second. */
#ifndef VELLUMRY_PAGE_MESSAGES_H
#define VELLUMRY_PAGE_MESSAGES_H

/* Page to program: parameters "(ss)", the window's call token and the command; one file
 * descriptor, the arguments object as JSON text. */
#define VELLUMRY_LARGE_CALL_MESSAGE "vellumry.large-call"
/* Program to page: one file descriptor holding the answer in the message reply's form
 * ("1" + JSON resolved, "0" + JSON rejected); with none, the call was refused before the
 * program saw it or its answer could not be handed over, and the page sends it another way
 * (the calls that go this way can be made twice). */
#define VELLUMRY_LARGE_ANSWER_MESSAGE "vellumry.large-answer"
/* The name of each memory file, shown in /proc only. */
#define VELLUMRY_LARGE_CALL_FILE "vellumry-call"

#endif
