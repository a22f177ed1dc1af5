// A GTK 4 text view filling its window, for the tests of text typed into the applications people
// drive on Wayland; it reports as tests/x11/text_report.h says.
#include <gtk/gtk.h>

#include "tests/x11/text_report.h"

namespace input_relay {

namespace {

gboolean onKey(GtkEventControllerKey* /*keys*/, guint keyval, guint /*keycode*/,
               GdkModifierType /*state*/, gpointer view) {
  if (keyval != GDK_KEY_Escape) return FALSE;
  GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
  GtkTextIter start;
  GtkTextIter end;
  gtk_text_buffer_get_bounds(buffer, &start, &end);
  gchar* text = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
  reportText(text);
  g_free(text);
  gtk_text_buffer_set_text(buffer, "", 0);
  return TRUE;
}

void onMapped(GtkWidget* /*window*/, gpointer /*data*/) { reportReady(); }

void onActivate(GtkApplication* application, gpointer /*data*/) {
  GtkWidget* window = gtk_application_window_new(application);
  gtk_window_set_default_size(GTK_WINDOW(window), 1024, 768);
  GtkWidget* view = gtk_text_view_new();
  gtk_window_set_child(GTK_WINDOW(window), view);
  // Escape is the window's before the view's.
  GtkEventController* keys = gtk_event_controller_key_new();
  gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
  g_signal_connect(keys, "key-pressed", G_CALLBACK(onKey), view);
  gtk_widget_add_controller(window, keys);
  g_signal_connect(window, "map", G_CALLBACK(onMapped), nullptr);
  gtk_window_present(GTK_WINDOW(window));
  gtk_widget_grab_focus(view);
}

}  // namespace

}  // namespace input_relay

int main(int argc, char** argv) {
  GtkApplication* application = gtk_application_new(nullptr, G_APPLICATION_NON_UNIQUE);
  g_signal_connect(application, "activate", G_CALLBACK(input_relay::onActivate), nullptr);
  int status = g_application_run(G_APPLICATION(application), argc, argv);
  g_object_unref(application);
  return status;
}
