// The clipboard, read for the logic: what it offers, and its picture as PNG.
// GTK answers every request exactly once, later, even when the owner never
// replies (after its timeout); the answer finds the platform through a weak
// handle, so one that comes after the platform has gone does nothing.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <memory>

#include "adapter/platform/gtk_platform.h"

namespace brisquel::adapter {

namespace {

template <class F>
struct Pending {
  std::weak_ptr<GtkPlatform*> owner;
  F on_answer;
};

GtkClipboard* the_clipboard() { return gtk_clipboard_get(GDK_SELECTION_CLIPBOARD); }

}  // namespace

struct ClipboardAnswers {
  using OfferCall = Pending<std::function<void(const ClipboardOffer&)>>;
  using PngCall = Pending<std::function<void(Result<std::string>)>>;

  // The platform, while it lives and the client is not ending.
  static GtkPlatform* platform(const std::weak_ptr<GtkPlatform*>& owner) {
    auto held = owner.lock();
    return held && !(*held)->quitting_ ? *held : nullptr;
  }

  static void targets(GtkClipboard*, GdkAtom* atoms, gint count, gpointer data) noexcept {
    std::unique_ptr<OfferCall> call(static_cast<OfferCall*>(data));
    if (!platform(call->owner)) return;
    ClipboardOffer offer;
    if (atoms && count > 0) {
      offer.text = gtk_targets_include_text(atoms, count);
      offer.image = gtk_targets_include_image(atoms, count, FALSE);
    }
    call->on_answer(offer);
  }

  static void image(GtkClipboard*, GdkPixbuf* pixbuf, gpointer data) noexcept {
    std::unique_ptr<PngCall> call(static_cast<PngCall*>(data));
    if (!platform(call->owner)) return;
    if (!pixbuf) return call->on_answer(fail("the clipboard holds no picture it can give"));
    gchar* buffer = nullptr;
    gsize size = 0;
    GError* error = nullptr;
    if (!gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", &error, nullptr)) {
      std::string reason = error ? error->message : "unknown";
      g_clear_error(&error);
      return call->on_answer(fail("cannot encode the clipboard's picture as PNG: " + reason));
    }
    std::string png(buffer, size);
    g_free(buffer);
    call->on_answer(std::move(png));
  }
};

void GtkPlatform::clipboard_offer(std::function<void(const ClipboardOffer&)> on_offer) {
  ui_.post([this, on_offer = std::move(on_offer)]() mutable {
    if (quitting_) return;
    auto* call = new ClipboardAnswers::OfferCall{clipboard_owner_, std::move(on_offer)};
    gtk_clipboard_request_targets(the_clipboard(), &ClipboardAnswers::targets, call);
  });
}

void GtkPlatform::clipboard_png(std::function<void(Result<std::string>)> on_png) {
  ui_.post([this, on_png = std::move(on_png)]() mutable {
    if (quitting_) return;
    auto* call = new ClipboardAnswers::PngCall{clipboard_owner_, std::move(on_png)};
    gtk_clipboard_request_image(the_clipboard(), &ClipboardAnswers::image, call);
  });
}

}  // namespace brisquel::adapter
