#ifndef QM_LAUNCHER_BOUNDARY_H
#define QM_LAUNCHER_BOUNDARY_H

/* What crosses between the launcher and the main library, and the names both sides agree on.
   Plain C so that the launcher, the library and the update code read the same definitions. */

#ifdef __cplusplus
extern "C" {
#endif

/* The launcher's arguments as the process received them. The launcher owns the memory; the
   library reads it during Run and frees nothing. */
struct QmHost
{
    int argc;
    char **argv;
};

typedef void (*QmRunFunction)(struct QmHost *host);

/* Both relative to the program folder. The update code writes the pending file; the launcher
   moves it over the library file before loading it. */
#define QM_LIBRARY_FILE "libqmcore.so"
#define QM_PENDING_LIBRARY_FILE "cache/libqmcore.so"
#define QM_RUN_SYMBOL "Run"

/* The single-instance protocol: the first launcher holds QM_BELL_BLOCK with QM_BELL_TEXT; Run
   holds QM_FORM_BLOCK with the decimal number of its wake channel. */
#define QM_BELL_BLOCK "Quillbell"
#define QM_BELL_TEXT "running"
#define QM_FORM_BLOCK "qmcoreform"

#ifdef __cplusplus
}
#endif

#endif
