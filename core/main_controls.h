// What the window hands the window's core (core/main_core.h): the adapters
// over its controls, and the services the commands use besides them.
#pragma once

#include "core/event_loop.h"
#include "core/file_system.h"
#include "core/message_box.h"
#include "core/network.h"
#include "core/preferences.h"
#include "core/shell.h"
#include "core/sound.h"
#include "core/window_controls.h"

namespace tarvolin::core {

class Backups;

// The main window's controls that the commands drive.
struct MainControls {
  TextField* site = nullptr;        // SiteAddressT
  TextField* ip = nullptr;          // IpNumberT
  Button* go = nullptr;             // GoB
  Button* add = nullptr;            // AddB
  OptionGroup* options = nullptr;   // VerifyAllOpt, FindIpOpt, DeleteOpt, ManualOpt
  Visibility* list1 = nullptr;      // List1, the hosts list's view
  Visibility* list2 = nullptr;      // List2, the staging list's view
  Caption* frame1 = nullptr;        // Frame1 around the two lists
  ProgressBar* progress = nullptr;  // ProBar1
  TrayIcon* tray = nullptr;         // TrayIcon1
  FileDialog* dialog = nullptr;     // Dialog1
  MessageBox* messages = nullptr;
  Caption* status = nullptr;  // StatusBar1 (optional)
};

// What the commands use besides the controls.
struct MainServices {
  FileSystem* files = nullptr;
  EventLoop* loop = nullptr;
  Network* network = nullptr;
  Preferences* preferences = nullptr;
  Sound* sound = nullptr;
  Shell* shell = nullptr;
  HostsFileAhead* ahead = nullptr;  // optional
  Backups* backups = nullptr;       // optional: no backups without
};

// The commands of the toolbar's keys.
enum class ToolbarCommand {
  kSave,              // "save"
  kRefresh,           // "refresh"
  kStop,              // "stop"
  kImportNetscape,    // "net"
  kImportOpera,       // "opera"
  kImportFavourites,  // "ie4"
  kPreferences,       // "pref"
  kExit,              // "exit"
  kHelp,              // "help"
};

}  // namespace tarvolin::core
