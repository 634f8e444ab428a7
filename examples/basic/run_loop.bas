' The run loop and its pace: FrameSpeed 3 asks for a frame every 50 ms.
' Each frame draws a bar as tall as the time since the previous frame (half
' a pixel per millisecond; the line marks 50 ms), and the ball stops the
' run with Stop when it reaches the wall.
'
'   ./scripts/demo.sh --script examples/basic/run_loop.bas --window

Window Main 352, 192
  Control Surface1 As SpriteSurface 16, 16, 320, 160
End Window

Const Ball = 24, Wall = 280 ' where the ball stops
Const ChartTop = 100, ChartHeight = 60
Const Speed = 4

Dim rolling As Sprite
Dim bar As Picture
Dim last As Integer ' TickCount at the previous frame
Dim frame As Integer, stoppedIn As Integer = -1
Dim shortest As Integer = 1073741824, longest As Integer

Sub Fill(p As Picture, x As Integer, y As Integer, w As Integer, h As Integer, colour As Integer)
  Dim g As Graphics = p.Graphics
  g.ForeColor = colour
  g.FillRect x, y, w, h
End Sub

Sub Surface1_NextFrame()
  Dim now As Integer = TickCount()
  If frame > 0 Then
    Dim ms As Integer = now - last
    shortest = Min(shortest, ms)
    longest = Max(longest, ms)
    Dim height As Integer = Max(1, Min(ms \ 2, ChartHeight))
    Surface1.NewSprite bar, 4 * frame, ChartTop + ChartHeight - height
  End If
  last = now
  Dim x As Integer = rolling.X + Speed
  rolling.X = x
  If x >= Wall Then
    Surface1.Stop
    stoppedIn = frame
  End If
  frame = frame + 1
End Sub

Sub Main_Open()
  Surface1.Depth = 32
  Surface1.FrameSpeed = 3
  Surface1.ClickToStop = False
  Dim sky As Picture = New Picture(64, 160)
  Fill sky, 0, 0, 64, ChartTop, &h8CB4DC
  Fill sky, 0, ChartTop, 64, 160 - ChartTop, &h283246
  Fill sky, 0, ChartTop + ChartHeight - 25, 64, 1, &h50607A ' 50 ms
  Surface1.Backdrop = sky
  Dim brick As Picture = New Picture(8, ChartTop)
  Fill brick, 0, 0, 8, ChartTop, &h8C5A3C
  Surface1.NewSprite brick, Wall + Ball, 0
  Dim p As Picture = New Picture(Ball, Ball)
  Dim g As Graphics = p.Graphics
  For y = 0 To Ball - 1
    For x = 0 To Ball - 1
      Dim d As Integer = (2 * x - 23) * (2 * x - 23) + (2 * y - 23) * (2 * y - 23)
      If d <= 576 Then
        If d > 400 Then g.Pixel(x, y) = &h8C2814 Else g.Pixel(x, y) = &hE6462D
      End If
    Next
  Next
  rolling = Surface1.NewSprite(p, 0, ChartTop - Ball - 4)
  ' One tall bar for every frame, shown through the chart's bottom edge as
  ' far as it is tall.
  bar = New Picture(3, ChartHeight)
  Fill bar, 0, 0, 3, ChartHeight, &hF0C832
End Sub

Function Summary() As String
  Dim pace As Integer = Surface1.FrameSpeed
  Dim text As String = "FrameSpeed " & Str(pace) & ": a frame every " & Str(pace * 100000 \ 6000) & " ms"
  If frame > 1 Then text = text & Chr(10) & "between frames: " & Str(shortest) & " to " & Str(longest) & " ms"
  If stoppedIn < 0 Then
    text = text & Chr(10) & "the runner ended the run"
  Else
    text = text & Chr(10) & "Stop in frame " & Str(stoppedIn) & ", ball at x " & Str(rolling.X)
  End If
  Return text
End Function
