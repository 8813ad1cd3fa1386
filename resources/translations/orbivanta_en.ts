<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>CCaptionDlg</name>
    <message>
        <source>最大化</source>
        <translation>Maximize</translation>
    </message>
    <message>
        <source>菜单</source>
        <translation>Menu</translation>
    </message>
    <message>
        <source>还原</source>
        <translation>Restore</translation>
    </message>
</context>
<context>
    <name>CCompositeDlg</name>
    <message>
        <source>Converter</source>
        <translation>Converter</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>Merge</source>
        <translation>Merge</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>Upload</source>
        <translation>Upload</translation>
    </message>
    <message>
        <source>Camera Orientation:</source>
        <translation>Camera Orientation:</translation>
    </message>
    <message>
        <source>Quality:</source>
        <translation>Quality:</translation>
    </message>
    <message>
        <source>Low</source>
        <translation>Low</translation>
    </message>
    <message>
        <source>Medium</source>
        <translation>Medium</translation>
    </message>
    <message>
        <source>High</source>
        <translation>High</translation>
    </message>
    <message>
        <source>Output Name:</source>
        <translation>Output Name:</translation>
    </message>
    <message>
        <source>Output Path:</source>
        <translation>Output Path:</translation>
    </message>
    <message>
        <source>Open Dir</source>
        <translation>Open Dir</translation>
    </message>
    <message>
        <source>Browse</source>
        <translation>Browse</translation>
    </message>
    <message>
        <source>Select Output Directory</source>
        <translation>Select Output Directory</translation>
    </message>
    <message>
        <source>Output Path does not exist.</source>
        <translation>Output Path does not exist.</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>This file is not captured by a qualified camera!</source>
        <translation>This file is not captured by a qualified camera!</translation>
    </message>
    <message>
        <source>This file is already stitched.</source>
        <translation>This file is already stitched.</translation>
    </message>
    <message>
        <source>Do you want to open the output directory?</source>
        <translation>Do you want to open the output directory?</translation>
    </message>
    <message>
        <source>Finish</source>
        <translation>Finish</translation>
    </message>
    <message>
        <source>Image stitching done</source>
        <translation>Image stitching done</translation>
    </message>
    <message>
        <source>Image stitching failure</source>
        <translation>Image stitching failure</translation>
    </message>
    <message>
        <source>This stitching is failed.</source>
        <translation>This stitching is failed.</translation>
    </message>
    <message>
        <source>Failed to create output file.</source>
        <translation>Failed to create output file.</translation>
    </message>
    <message>
        <source>Do you want to cancel the stitching?</source>
        <translation>Do you want to cancel the stitching?</translation>
    </message>
    <message>
        <source>This file is already a 2:1 panorama: it needs no stitching and plays as it is.</source>
        <translation>This file is already a 2:1 panorama: it needs no stitching and plays as it is.</translation>
    </message>
    <message>
        <source>Do you want to merge it with other panorama videos?</source>
        <translation>Do you want to merge it with other panorama videos?</translation>
    </message>
</context>
<context>
    <name>CMultiCompositeDlg</name>
    <message>
        <source>Multi-Videos Merge</source>
        <translation>Multi-Videos Merge</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>Index</source>
        <translation>Index</translation>
    </message>
    <message>
        <source>Input Files</source>
        <translation>Input Files</translation>
    </message>
    <message>
        <source>Select Files</source>
        <translation>Select Files</translation>
    </message>
    <message>
        <source>Media Files (*.mp4);;All Files (*)</source>
        <translation>Media Files (*.mp4);;All Files (*)</translation>
    </message>
    <message>
        <source>This file is not yet stitched, please stitch firstly.
File Path:%1</source>
        <translation>This file is not yet stitched, please stitch firstly.
File Path:%1</translation>
    </message>
    <message>
        <source>Please select Files.</source>
        <translation>Please select Files.</translation>
    </message>
    <message>
        <source>Hint</source>
        <translation>Hint</translation>
    </message>
    <message>
        <source>Finish</source>
        <translation>Finish</translation>
    </message>
    <message>
        <source>Merge file failed.
%1</source>
        <translation>Merge file failed.
%1</translation>
    </message>
    <message>
        <source>Merge file saved to: %1</source>
        <translation>Merge file saved to: %1</translation>
    </message>
    <message>
        <source>These files cannot be merged:
%1</source>
        <translation>These files cannot be merged:
%1</translation>
    </message>
    <message>
        <source>Merge file failed.</source>
        <translation>Merge file failed.</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Error</translation>
    </message>
</context>
<context>
    <name>CMyMenu</name>
    <message>
        <source>打开文件</source>
        <translation>Open File</translation>
    </message>
    <message>
        <source>打开网络流</source>
        <translation>Open Network Stream</translation>
    </message>
    <message>
        <source>字幕</source>
        <translation>Subtitles</translation>
    </message>
    <message>
        <source>播放记录</source>
        <translation>History</translation>
    </message>
    <message>
        <source>帮助</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>属性</source>
        <translation>Properties</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Exit</translation>
    </message>
</context>
<context>
    <name>CNetStreamDlg</name>
    <message>
        <source>打开网络流</source>
        <translation>Open Network Stream</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>请输入URL</source>
        <translation>Enter the URL</translation>
    </message>
</context>
<context>
    <name>CNormaSetAudioCodecDlg</name>
    <message>
        <source>编码</source>
        <translation>Codec</translation>
    </message>
    <message>
        <source>位率</source>
        <translation>Bitrate</translation>
    </message>
    <message>
        <source>声道</source>
        <translation>Chan.</translation>
    </message>
    <message>
        <source>采样率</source>
        <translation>Rate</translation>
    </message>
</context>
<context>
    <name>CNormalSetResolutionDlg</name>
    <message>
        <source>您只需填写下列三个参数中的任意一个，将使用原始宽高比自动确定其它两项</source>
        <translation>Fill in one value; the other two follow the aspect ratio.</translation>
    </message>
    <message>
        <source>比例</source>
        <translation>Scale</translation>
    </message>
    <message>
        <source>自动</source>
        <translation>Auto</translation>
    </message>
    <message>
        <source>宽度</source>
        <translation>Width</translation>
    </message>
    <message>
        <source>高度</source>
        <translation>Height</translation>
    </message>
</context>
<context>
    <name>CNormalSetVideoCodecDlg</name>
    <message>
        <source>编码</source>
        <translation>Codec</translation>
    </message>
    <message>
        <source>位率</source>
        <translation>Bitrate</translation>
    </message>
    <message>
        <source>质量</source>
        <translation>Quality</translation>
    </message>
    <message>
        <source>帧率</source>
        <translation>Frame rate</translation>
    </message>
    <message>
        <source>自定义选项</source>
        <translation>Custom</translation>
    </message>
    <message>
        <source>未使用</source>
        <translation>Not used</translation>
    </message>
    <message>
        <source>与来源相同</source>
        <translation>Same as source</translation>
    </message>
</context>
<context>
    <name>CSettingDlg</name>
    <message>
        <source>设置</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>线程数目</source>
        <translation>Threads</translation>
    </message>
</context>
<context>
    <name>CSkinMessageBox</name>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>是</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>否</source>
        <translation>No</translation>
    </message>
</context>
<context>
    <name>CSubTitleDlg</name>
    <message>
        <source>字幕</source>
        <translation>Subtitles</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>浏览</source>
        <translation>Browse</translation>
    </message>
    <message>
        <source>请输入字幕路径</source>
        <translation>Enter the subtitle file</translation>
    </message>
    <message>
        <source>Subtitles (*.srt *.ass *.ssa *.SRT *.ASS *.SSA);;All Files (*)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CTranscodeAudioDlg</name>
    <message>
        <source>音频</source>
        <translation>Audio</translation>
    </message>
    <message>
        <source>保持原音频轨</source>
        <translation>Keep original audio track</translation>
    </message>
    <message>
        <source>编码参数</source>
        <translation>Encoding</translation>
    </message>
    <message>
        <source>滤镜</source>
        <translation>Filters</translation>
    </message>
</context>
<context>
    <name>CTranscodeDlg</name>
    <message>
        <source>转换</source>
        <translation>Transcode</translation>
    </message>
    <message>
        <source>状态</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>文件名</source>
        <translation>File name</translation>
    </message>
    <message>
        <source>视频尺寸</source>
        <translation>Video size</translation>
    </message>
    <message>
        <source>视频容量(M)</source>
        <translation>Size (MB)</translation>
    </message>
    <message>
        <source>视频格式</source>
        <translation>Format</translation>
    </message>
    <message>
        <source>文件路径</source>
        <translation>File path</translation>
    </message>
    <message>
        <source>添加视频</source>
        <translation>Add Video</translation>
    </message>
    <message>
        <source>删除选择</source>
        <translation>Delete Selected</translation>
    </message>
    <message>
        <source>清空全部</source>
        <translation>Clear All</translation>
    </message>
    <message>
        <source>开始转换</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>暂停</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>常规设置</source>
        <translation>General</translation>
    </message>
    <message>
        <source>视频编码</source>
        <translation>Video</translation>
    </message>
    <message>
        <source>音频编码</source>
        <translation>Audio</translation>
    </message>
    <message>
        <source>字幕</source>
        <translation>Subtitles</translation>
    </message>
    <message>
        <source>无任务</source>
        <translation>No task</translation>
    </message>
    <message>
        <source>当前进度0%</source>
        <translation>Progress 0%</translation>
    </message>
    <message>
        <source>完成%1%</source>
        <translation>Done %1%</translation>
    </message>
    <message>
        <source>转换设置</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>未转换</source>
        <translation>Pending</translation>
    </message>
    <message>
        <source>转换中</source>
        <translation>Running</translation>
    </message>
    <message>
        <source>完成</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>已停止</source>
        <translation>Stopped</translation>
    </message>
    <message>
        <source>失败</source>
        <translation>Failed</translation>
    </message>
    <message>
        <source>请选择需要转换的视频!</source>
        <translation>Please select the videos to transcode!</translation>
    </message>
    <message>
        <source>请选择保存路径!</source>
        <translation>Please choose where to save!</translation>
    </message>
    <message>
        <source>输出文件已存在，请选择其他保存路径!</source>
        <translation>The output file already exists; please choose another location!</translation>
    </message>
    <message>
        <source>无法在此保存路径创建文件!</source>
        <translation>A file cannot be created in this location!</translation>
    </message>
    <message>
        <source>当前正在转换：</source>
        <translation>Transcoding: </translation>
    </message>
    <message>
        <source>转换失败，没有生成输出文件!</source>
        <translation>Transcoding failed; no output file was produced!</translation>
    </message>
    <message>
        <source>正在转换，关闭窗口将停止转换并删除未完成的文件。是否停止?</source>
        <translation>A file is being transcoded. Closing the window stops it and deletes the unfinished file. Stop it?</translation>
    </message>
    <message>
        <source>转换失败：%1</source>
        <translation>Transcoding failed: %1</translation>
    </message>
</context>
<context>
    <name>CTranscodeNormalsetDlg</name>
    <message>
        <source>容器</source>
        <translation>Container</translation>
    </message>
    <message>
        <source>封装格式</source>
        <translation>Container</translation>
    </message>
    <message>
        <source>转换设置</source>
        <translation>Options</translation>
    </message>
    <message>
        <source>反交错</source>
        <translation>Deinterlace</translation>
    </message>
    <message>
        <source>使用字幕</source>
        <translation>Use subtitles</translation>
    </message>
    <message>
        <source>字幕路径</source>
        <translation>Subtitle</translation>
    </message>
    <message>
        <source>输出路径</source>
        <translation>Output</translation>
    </message>
    <message>
        <source>该文件已存在，转换不会覆盖它，请换一个名字</source>
        <translation>This file exists already and will not be overwritten; please choose another name.</translation>
    </message>
</context>
<context>
    <name>CTranscodePreviewDlg</name>
    <message>
        <source>This file is not captured by a qualified camera!</source>
        <translation>This file is not captured by a qualified camera!</translation>
    </message>
    <message>
        <source>OpenGL2.0 is required. Please upgrade the driver of video card.</source>
        <translation>OpenGL2.0 is required. Please upgrade the driver of video card.</translation>
    </message>
</context>
<context>
    <name>CTranscodeSubtitleDlg</name>
    <message>
        <source>字幕</source>
        <translation>Subtitles</translation>
    </message>
    <message>
        <source>编码</source>
        <translation>Codec</translation>
    </message>
    <message>
        <source>将字幕覆盖在视频上</source>
        <translation>Burn subtitles into the video</translation>
    </message>
</context>
<context>
    <name>CTranscodeVideoDlg</name>
    <message>
        <source>视频</source>
        <translation>Video</translation>
    </message>
    <message>
        <source>保持原视频轨</source>
        <translation>Keep original video track</translation>
    </message>
    <message>
        <source>编码参数</source>
        <translation>Encoding</translation>
    </message>
    <message>
        <source>分辨率</source>
        <translation>Resolution</translation>
    </message>
    <message>
        <source>滤镜</source>
        <translation>Filters</translation>
    </message>
</context>
<context>
    <name>CUploadDlg</name>
    <message>
        <source>Upload to</source>
        <translation>Upload to</translation>
    </message>
</context>
<context>
    <name>CVideoInfoDlg</name>
    <message>
        <source>属性</source>
        <translation>Properties</translation>
    </message>
</context>
<context>
    <name>CVideoPlayerDlg</name>
    <message>
        <source>文件已损坏或不完整，无法打开。</source>
        <translation>This file is damaged or cut short and cannot be opened.</translation>
    </message>
    <message>
        <source>转码…</source>
        <translation>Transcode…</translation>
    </message>
    <message>
        <source>画面旋转</source>
        <translation>Rotate Picture</translation>
    </message>
    <message>
        <source>停止录制</source>
        <translation>Stop Recording</translation>
    </message>
    <message>
        <source>开始录制</source>
        <translation>Start Recording</translation>
    </message>
    <message>
        <source>原始画面快照</source>
        <translation>Snapshot of the Source</translation>
    </message>
    <message>
        <source>2D 视图</source>
        <translation>2D View</translation>
    </message>
    <message>
        <source>Recording saved to: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Finish</source>
        <translation type="unfinished">Finish</translation>
    </message>
    <message>
        <source>No files opened yet</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Orbivanta Player V1.0.7

Keys on the picture:
  Left, Right, Up, Down: turn the view by 5 degrees
  + and -: zoom in and out (also the mouse wheel)
  Space: play or pause
  F or a double click: maximise or restore; Esc restores
  Right and Down in the bottom bar: one frame on
Drag to look around; release while moving to fling.

Where files go:
  Screenshots: %1
  Snapshots: %2
  Recordings: %3
  Settings and history: %4</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Help</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Snapshot saved to: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>this stream cannot be played: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The subtitles will be shown with the next video you open: %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TranscodeSpinLink</name>
    <message>
        <source>帧/秒</source>
        <translation>fps</translation>
    </message>
    <message>
        <source>自动</source>
        <translation>Auto</translation>
    </message>
</context>
<context>
    <name>TranscodeWidgets</name>
    <message>
        <source>浏览</source>
        <translation>Browse</translation>
    </message>
</context>
</TS>
