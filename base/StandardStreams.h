#pragma once

// Standard input, output and error that a caller left closed (`>&-`) are
// taken by /dev/null before anything else can open a file: otherwise the
// next pipe, port or file opened becomes "standard output", and a message
// meant for the terminal lands in it. The outputs are opened read-only, so
// a write to them still fails as a write to a closed output does (EBADF)
// and is reported; standard input reads as empty.
void OpenClosedStandardStreams();
