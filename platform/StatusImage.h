#pragma once
// The picture beside a message: what kind of news it is.
enum StatusImage { kStatusNone = 0, kStatusInformation = 1, kStatusWarning = 2, kStatusError = 3 };
