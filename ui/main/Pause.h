#pragma once

// Lets messages run for ms milliseconds without taking user input (the splash's pause).
void PauseWithEvents(int ms);
