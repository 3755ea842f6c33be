#pragma once
// How the Results control shows the text that follows a write: colour, weight and
// background. The numbers are the codes the reports have always carried.
enum class ResultStyle : int {
    Unchanged = 0,   // as the last styled write left it
    Red = 1,
    Bold = 2,
    BoldRed = 3,
    Blue = 4,
    Heading = 5,
    EchoStatus = 9,
};
