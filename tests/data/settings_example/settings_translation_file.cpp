// Generated automatically: do not edit.
// Dummy gettext calls, so that the string extraction tool learns every text of the settings files.
// Refreshed by the settings-example generator (builtin/mainmenu/settings_example.cpp).

fake_function() {
	gettext("Client");
	gettext("Network");
	gettext("Server address");
	gettext("Address to connect to.\n\nLeave it empty to start a local game.");
	gettext("Remote port");
	gettext("Deep \"quoted\" \\ level");
	gettext("A \"driver\" at C:\\path\\ ends in a backslash\\");
	gettext("Leaves style");
}
