/*
 * Keeps marked symbols exported when the engine library is built with hidden visibility.
 */
#pragma once

#if defined(QN_ENGINE_LIBRARY)
#define QN_ENGINE_EXPORT __attribute__((visibility("default")))
#else
#define QN_ENGINE_EXPORT
#endif
