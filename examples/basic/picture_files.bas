' Sprites from picture files, and text: the rover, the coin and the rocks
' are PNG and BMP files (LoadPicture, from the script's folder), the ground
' tile carries its column and row in small text, and the counter at the top
' left is drawn anew with DrawString whenever the rover picks up the coin.
' Played headless, the rover drives round its path by itself.
'
'   ./scripts/demo.sh --script examples/basic/picture_files.bas --window

Window Main 320, 240
  Control Surface1 As SpriteSurface 0, 0, 320, 240
End Window

Const Speed = 3
' The round the rover drives headless: the corners of its path.
Const Left = 16, Top = 40, Right = 288, Bottom = 204

Dim rover As Sprite, coin As Sprite, counter As Sprite
Dim ground As Picture ' the tile picture, kept for PaintTile
Dim scripted As Boolean
Dim coins As Integer

' The game's own random numbers, seed = 1103515245 * seed + 12345 with
' 32-bit wrap-around, as two 16-bit halves: an Integer never wraps.
Dim seedHigh As Integer = 0, seedLow As Integer = 7

Function Random(range As Integer) As Integer
  Dim low As Integer = &h4E6D * seedLow + 12345
  seedHigh = (low \ 65536 + (&h41C6 * seedLow) Mod 65536 + (&h4E6D * seedHigh) Mod 65536) Mod 65536
  seedLow = low Mod 65536
  Return seedHigh Mod range
End Function

' A place on the rover's round, from the game's own random numbers.
Sub PlaceOnRound(s As Sprite)
  Const Across = Right - Left, Down = Bottom - Top
  Dim along As Integer = Random(2 * Across + 2 * Down)
  Dim x As Integer = Left, y As Integer = Bottom - (along - 2 * Across - Down)
  If along < Across Then
    x = Left + along
    y = Top
  ElseIf along - Across < Down Then
    x = Right
    y = Top + along - Across
  ElseIf along - Across - Down < Across Then
    x = Right - (along - Across - Down)
    y = Bottom
  End If
  s.X = x + 3 ' the coin's middle on the rover's
  s.Y = y + 2
End Sub

' The counter's picture, drawn through its graphics.
Function CoinsPicture() As Picture
  Dim text As String = "Coins " & Str(coins)
  Dim p As Picture = New Picture(TextWidth(text, 14) + 10, TextHeight(14) + 6)
  Dim g As Graphics = p.Graphics
  g.ForeColor = &h283040
  g.FillRect 0, 0, p.Width, p.Height
  g.ForeColor = &hF0BE28
  g.TextSize = 14
  g.DrawString text, 5, 3 + TextAscent(14)
  Return p
End Function

Function Held(k As Integer) As Integer
  If Surface1.KeyTest(k) Then Return 1
  Return 0
End Function

Sub Surface1_NextFrame()
  If Surface1.KeyTest(Key.Escape) Then Surface1.Stop
  Dim dx As Integer = Held(Key.Right) - Held(Key.Left), dy As Integer = Held(Key.Down) - Held(Key.Up)
  If scripted Then
    ' Headless, the rover drives clockwise round the path.
    Dim x As Integer = rover.X, y As Integer = rover.Y
    dx = 0
    dy = 0
    If y <= Top And x < Right Then
      dx = 1
    ElseIf x >= Right And y < Bottom Then
      dy = 1
    ElseIf y >= Bottom And x > Left Then
      dx = -1
    Else
      dy = -1
    End If
  End If
  rover.X = rover.X + Speed * dx
  rover.Y = rover.Y + Speed * dy
End Sub

Sub Surface1_Collision(s1 As Sprite, s2 As Sprite)
  Dim touched As Sprite = s1
  If s1 Is rover Then touched = s2
  If Not touched Is coin Then Exit Sub
  coins = coins + 1
  PlaceOnRound coin
  counter.Image = CoinsPicture()
End Sub

Sub Surface1_PaintTile(g As Graphics, xpos As Integer, ypos As Integer)
  g.DrawPicture ground, 0, 0
  g.ForeColor = &h8C7846
  g.TextSize = 9
  g.DrawString Str(xpos) & "," & Str(ypos), 3, 61
End Sub

Sub Main_Open()
  scripted = Not Player()
  Surface1.Depth = 32
  Surface1.FrameSpeed = 2
  Surface1.ClickToStop = False
  ground = LoadPicture("../picture_files/ground.png")
  rover = Surface1.NewSprite(LoadPicture("../picture_files/rover.png"), Left, Top)
  rover.Group = 1
  rover.Priority = 10
  coin = Surface1.NewSprite(LoadPicture("../picture_files/coin.png"), 0, 0)
  coin.Group = 2
  PlaceOnRound coin
  Dim rock As Picture = LoadPicture("../picture_files/rock.bmp")
  For k = 0 To 3
    Surface1.NewSprite rock, 70 + 50 * k, 90 + 23 * (k Mod 2)
  Next
  counter = Surface1.NewSprite(CoinsPicture(), 8, 8)
  counter.Priority = 20
End Sub

Function Summary() As String
  Return "coins collected: " & Str(coins)
End Function
