// A program of the monitor library alone, which has no use for the kernel's tick rate:
// marks the entry of main() on standard error, as the other probes do.

#include "JsonReading.h"

#include <QByteArray>
#include <QJsonDocument>

#include <cstdio>

int main()
{
    std::fputs("main entered\n", stderr);
    return orvel::readJsonDocument(QByteArray("{}")).isObject() ? 0 : 1;
}
