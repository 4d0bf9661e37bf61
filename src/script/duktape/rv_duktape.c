/* Duktape as the game builds it: the distribution's duktape.c (copied into the
 * build folder beside our duk_config.h) with one addition that needs the
 * engine's internals. */
#include "duktape.c"

/* Makes the running thread of ctx's heap stop at its next bytecode
 * instruction for the time-out check, the way the debugger pauses it: the
 * script's allocator calls it once a script has run out of time or memory,
 * so that a script busy inside the engine's own loops is stopped as soon as
 * it comes back to its code. */
void rv_duk_interrupt_soon(duk_context *ctx) {
	duk_hthread *thr;
	if (ctx == NULL) {
		return;
	}
	thr = ((duk_hthread *) ctx)->heap->curr_thread;
	if (thr != NULL) {
		thr->interrupt_init = 1;
		thr->interrupt_counter = 0;
	}
}
