#pragma once

// The error base is linked into the engine and into App alike; its type
// information must stay visible so an exception thrown in one is caught by type in
// the other.
#define QN_CORE_EXPORT __attribute__((visibility("default")))
