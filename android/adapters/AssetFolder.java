package com.tandorix.android;

import android.content.res.AssetManager;
import java.io.File;
import java.io.FileOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;

/**
 * The engine reads its resource root as a folder, so the APK's assets (one folder per
 * resolution class) are copied out once per app version.
 */
public final class AssetFolder {
    private AssetFolder() {}

    /** Copies assets/<assetPath> to <target> unless <target>/.version already says version. */
    public static File unpack(AssetManager assets, String assetPath, File target, String version)
            throws IOException {
        File stamp = new File(target, ".version");
        if (stamp.exists() && version.equals(new String(java.nio.file.Files.readAllBytes(stamp.toPath()))))
            return target;
        copy(assets, assetPath, target);
        try (OutputStream out = new FileOutputStream(stamp)) {
            out.write(version.getBytes());
        }
        return target;
    }

    private static void copy(AssetManager assets, String path, File target) throws IOException {
        String[] children = assets.list(path);
        if (children == null || children.length == 0) {
            target.getParentFile().mkdirs();
            try (InputStream in = assets.open(path); OutputStream out = new FileOutputStream(target)) {
                byte[] buffer = new byte[64 * 1024];
                for (int n; (n = in.read(buffer)) > 0;)
                    out.write(buffer, 0, n);
            }
            return;
        }
        target.mkdirs();
        for (String child : children)
            copy(assets, path.isEmpty() ? child : path + "/" + child, new File(target, child));
    }
}
