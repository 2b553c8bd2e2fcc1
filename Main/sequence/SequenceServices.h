#pragma once

// What the program installs for the sequence at start-up: the shell's library services as the
// answer of the sequence's model about media (Main/sequence/model/clips/ClipMedia.h).

void InstallSequenceServices();
