#pragma once

#include <QString>

namespace qn {

// One item dropped on the window: its path and whether it is a folder.
struct DtDroppedFile {
    QString path;
    bool isDirectory = false;
    friend bool operator==(const DtDroppedFile &, const DtDroppedFile &) = default;
};

} // namespace qn
