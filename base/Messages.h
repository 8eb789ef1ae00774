#pragma once

// What the window, the command line and the Python module say alike,
// written once so that the three cannot drift apart.
inline constexpr char kCouldNotOpenPort[] = "Could not open port!";
inline constexpr char kBoardDoesNotRespond[] = "The board does not respond!";
inline constexpr char kFileWriteError[] = "File write error!";
inline constexpr char kUnknownError[] = "Unknown error";
