// The end of the game and the list of important items still to find.
#pragma once

void HowToWin(int nonQvfItems);
