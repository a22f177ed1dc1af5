// A GTK text view over the whole screen, for the tests of text typed into real applications; it
// reports as tests/x11/text_report.h says.
#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>

#include "tests/x11/text_report.h"

namespace input_relay {

namespace {

gboolean onKey(GtkWidget* /*window*/, GdkEventKey* event, gpointer view) {
  if (event->keyval != GDK_KEY_Escape) return FALSE;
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

gboolean onMapped(GtkWidget* /*window*/, GdkEvent* /*event*/, gpointer /*data*/) {
  reportReady();
  return FALSE;
}

}  // namespace

}  // namespace input_relay

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1024, 768);
  gtk_window_move(GTK_WINDOW(window), 0, 0);
  GtkWidget* view = gtk_text_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "key-press-event", G_CALLBACK(input_relay::onKey), view);
  g_signal_connect(window, "map-event", G_CALLBACK(input_relay::onMapped), nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  gtk_widget_grab_focus(view);
  gtk_main();
  return 0;
}
