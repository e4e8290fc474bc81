/* The interface between LV and a document-type plug-in.
 *
 * The host and the plug-ins are separate deliverables, so this header is fixed like a wire
 * format: plain C, fixed-width types, no allocation that crosses the boundary, and no C++
 * exception leaving a plug-in (each export catches everything and answers with a result).
 *
 * A plug-in is a shared object (`*.so`) in the PLUGINS/ folder beside the program. The host
 * binds the five functions below by name with dlsym; a library that lacks IsPluginFreeDocs, or
 * whose IsPluginFreeDocs does not return 1, is not a plug-in. On Linux x86-64 every export uses
 * the platform's one C calling convention, so no calling-convention attribute is spelled out.
 *
 * Strings:
 * - A length-prefixed string is a byte array whose first byte holds the length (0 to 255) and
 *   whose following bytes hold the characters in code page 1251, without a terminator.
 * - IsValidFile's fileName is the full path of the chosen file, cut to 255 bytes by the host. The
 *   plug-in copies it into its own buffer before anything else.
 * - msg points to a buffer of LV_PLUGIN_MSG_SIZE bytes owned by the host. The plug-in sets its
 *   length byte to 0 first and then writes at most LV_PLUGIN_MAX_TEXT characters; it never
 *   writes beyond the buffer. On result 1 msg may be empty or hold a summary of the file; on any
 *   other result it holds the reason shown to the user.
 * - The three getters return pointers to the plug-in's own constant, zero-terminated CP1251
 *   strings, valid while the library is loaded. The host copies them at once and never frees
 *   or writes them.
 */
#ifndef LV_PLUGIN_API_H
#define LV_PLUGIN_API_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    LV_PLUGIN_MAX_TEXT = 255, /* the longest text a length-prefixed string holds */
    LV_PLUGIN_MSG_SIZE = 256  /* the size of the host's msg buffer: length byte + 255 */
};

#if defined(__GNUC__)
#define LV_PLUGIN_EXPORT __attribute__((visibility("default")))
#else
#define LV_PLUGIN_EXPORT
#endif

/* 1: the file is valid; 0: it is not (msg holds the reason). */
LV_PLUGIN_EXPORT int32_t IsValidFile(const unsigned char* fileName, unsigned char* msg);
/* The tag word: the document's code (MAKET) in the register and in the transport file. */
LV_PLUGIN_EXPORT const char* GetTagName(void);
/* The open-dialog filter: a description, "|" and a file pattern. */
LV_PLUGIN_EXPORT const char* GetMaskDescription(void);
/* The description shown to the user in the type chooser. */
LV_PLUGIN_EXPORT const char* GetPluginDescription(void);
/* Always 1: marks the library as a free-form-document plug-in. */
LV_PLUGIN_EXPORT int32_t IsPluginFreeDocs(void);

/* The same five as pointer types, for the host's dlsym. */
typedef int32_t (*LvIsValidFileFn)(const unsigned char* fileName, unsigned char* msg);
typedef const char* (*LvGetTextFn)(void);
typedef int32_t (*LvIsPluginFreeDocsFn)(void);

#ifdef __cplusplus
}
#endif

#endif /* LV_PLUGIN_API_H */
