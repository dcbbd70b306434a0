// A small assembler for DSA definitions: a readable text in, the dungeon writer's plan of the
// definition out (whose BuildDSAList gives the file form the game reads). One statement or word
// a token, '#' starts a comment:
//   dsa NUMBER NAME... [mode M] [stored S]   a definition (the name runs to "mode"/"stored")
//   state N                                  the state the next actions belong to
//   on MESSAGE                               an action: S0..T3 or 0-11; its words follow
// Words (an optional ">N" suffix gives NOOP, EQUAL, FETCH, JUMP, GOSUB, QUESTION, CASE, the
// variable words and "&" words their
// next-state offset N; the default is 0):
//   123, -5, 0x1F    a number: LOAD INTEGER (0-65535) or LOAD BigInteger
//   LOC:L:X:Y:P      a packed location (LOAD BigInteger)
//   $                LOAD DOLLAR          @A .. @Z   LOAD parameter     !A .. !Z   STORE
//   V@N V!N GV@N GV!N                     local and global variables
//   NOOP EQUAL FETCH                      JUMP:S[:M] GOSUB:S[:M]
//   SET:D:T CLEAR:D:T TOGGLE:D:T          MESSAGE with delay D and packed target T (long form)
//   OVERRIDE:P                            &NAME or &N   an "&" word by name or subcode
//   QUESTION:T:F     pops a value: branch T when nonzero, F when zero; a branch is J<state>[.<msg>]
//                    (jump), G<state>[.<msg>] (call) or - (nothing)
//   CASE:K=S[.M]:... pops a value and jumps to state S (message M) of the entry whose key K it is
//   RAW:N            the word N as it stands
#pragma once

#include <string>
#include <vector>

#include "tools/dungeon_writer.h"

namespace dsa_assembler {

// False with a message naming the line for anything it cannot read.
bool AssembleDSAs(const std::string& text, std::vector<dungeon_writer::DSAPlan>* plans,
                  std::string* error);

}  // namespace dsa_assembler
