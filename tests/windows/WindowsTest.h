#pragma once
#include <functional>
#include <string>

#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <QTimer>
#include <QWidget>

#include "ProgramFolder.h"
#include "QtTestSupport.h"
#include "TestSupport.h"

namespace windowstest {

using testsupport::ModalGuard;
using testsupport::ProgramFolderScope;

inline QApplication& app() { return testsupport::qtApp(); }

// A two-frame 4 x 1 animated GIF (red, then blue), written by hand so that no tool is needed.
inline bool writeTinyGif(const std::string& path)
{
    const unsigned char header[] = {
        'G',  'I',  'F',  '8',  '9',  'a',  4,   0,   1,   0,   0xF0, 0,   0, // 4 x 1, global table of 2 colours
        0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF, // red, blue
        0x21, 0xFF, 0x0B, 'N',  'E',  'T',  'S', 'C', 'A', 'P', 'E',  '2', '.', '0', 3, 1, 0, 0, 0, // loop
    };
    // One frame: delay 10 cs, 4 pixels of colour `c` (LZW, minimum code size 2).
    auto frame = [](unsigned char c) {
        QByteArray f;
        const unsigned char gce[] = {0x21, 0xF9, 4, 0, 10, 0, 0, 0};
        const unsigned char desc[] = {0x2C, 0, 0, 0, 0, 4, 0, 1, 0, 0};
        f.append(reinterpret_cast<const char*>(gce), sizeof gce);
        f.append(reinterpret_cast<const char*>(desc), sizeof desc);
        // Codes (3 bits): clear(4), c, c, c, c, end(5), packed least significant bit first.
        const int codes[] = {4, c, c, c, c, 5};
        unsigned bits = 0;
        int count = 0;
        QByteArray data;
        for (int code : codes) {
            bits |= unsigned(code) << count;
            count += 3;
            while (count >= 8) {
                data.append(char(bits & 0xFF));
                bits >>= 8;
                count -= 8;
            }
        }
        if (count > 0)
            data.append(char(bits & 0xFF));
        f.append(char(2));
        f.append(char(data.size()));
        f.append(data);
        f.append(char(0));
        return f;
    };
    QByteArray gif(reinterpret_cast<const char*>(header), sizeof header);
    gif += frame(0);
    gif += frame(1);
    gif.append(char(0x3B));
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::WriteOnly) && file.write(gif) == gif.size();
}

} // namespace windowstest
