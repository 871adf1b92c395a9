#ifndef ORVEL_HEXDIGIT_H
#define ORVEL_HEXDIGIT_H

namespace orvel {

// The value of one hexadecimal digit, either case; -1 for any other character.
// Read by hand where the toolkit's number readers would also take signs,
// blanks or a "0x".
inline int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace orvel

#endif // ORVEL_HEXDIGIT_H
