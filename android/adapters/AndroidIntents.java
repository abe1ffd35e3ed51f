package com.tandorix.android;

import android.content.ActivityNotFoundException;
import android.content.Context;
import android.content.Intent;
import android.net.Uri;
import com.tandorix.common.Platform;

/** Addresses opened with ACTION_VIEW, texts shared through the ACTION_SEND chooser. */
public final class AndroidIntents implements Platform.Intents {
    private final Context context;

    public AndroidIntents(Context context) {
        this.context = context.getApplicationContext();
    }

    @Override
    public boolean openUri(String uri) {
        Intent intent = new Intent(Intent.ACTION_VIEW, Uri.parse(uri));
        intent.addFlags(Intent.FLAG_ACTIVITY_NEW_TASK);
        try {
            context.startActivity(intent);
            return true;
        } catch (ActivityNotFoundException e) {
            return false;  // no store app: StorePages tries the web page next
        }
    }

    @Override
    public void share(String text) {
        Intent send = new Intent(Intent.ACTION_SEND);
        send.setType("text/plain");
        send.putExtra(Intent.EXTRA_TEXT, text);
        Intent chooser = Intent.createChooser(send, null);
        chooser.addFlags(Intent.FLAG_ACTIVITY_NEW_TASK);
        context.startActivity(chooser);
    }
}
