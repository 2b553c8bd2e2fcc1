#pragma once

// The help topics the program's dialogs open: the application object shows them (its help file);
// it sets the handler once at start-up. Without a handler (tools, tests) nothing is shown.
// UI thread only.

using HelpTopicHandler = void (*)(int topic);

// Answers the handler before.
HelpTopicHandler SetHelpTopicHandler(HelpTopicHandler handler);
void ShowHelpTopic(int topic);
